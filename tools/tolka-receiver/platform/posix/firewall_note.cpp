// Linux firewalls ask nobody: a closed port just keeps phones out, so the note gives the commands.
#include "tools/tolka-receiver/texts.h"

namespace tolka::tools {

std::string firewallNote(std::uint16_t port, std::uint16_t usualPort) {
  const std::string tcp = std::to_string(port) + "/tcp";
  // The package's ufw profile and firewalld service name the usual port (and mDNS, so that
  // phones find the computer by name); another port is opened by its number.
  const bool usual = port == usualPort;
  return "Phones connect to this computer on port " + tcp +
         ". If a firewall runs here, open it for your local network:\n"
         "  ufw:       sudo ufw allow " + (usual ? std::string("Tolka") : tcp) + "\n" +
         "  firewalld: sudo firewall-cmd --permanent --add-" + (usual ? std::string("service=tolka") : "port=" + tcp) +
         " && sudo firewall-cmd --reload\n"
         "Tolka only listens on your local network and only accepts phones you have paired.\n";
}

}  // namespace tolka::tools
