// Windows' firewall asks the user the first time the program listens.
#include "tools/tolka-receiver/texts.h"

namespace tolka::tools {

std::string firewallNote(std::uint16_t port, std::uint16_t) {
  return "Phones connect to this computer on port " + std::to_string(port) +
         ". Windows may ask whether tolka-receiver may accept connections: allow it on private networks.\n"
         "Tolka only listens on your local network and only accepts phones you have paired.\n";
}

}  // namespace tolka::tools
