// Windows has no control socket: its receiver runs in a console of its own, where its commands
// are typed.
#include "tools/tolka-receiver/control.h"

#include <iostream>

namespace tolka::tools {

std::unique_ptr<ControlServer> serveControl(boost::asio::io_context&, desktop::DesktopApp&, const desktop::Environment&,
                                            ControlOptions) {
  return nullptr;
}

int runControlCommand(const std::vector<std::string>& arguments, const desktop::Environment&) {
  std::cerr << "tolka-receiver: " << arguments.front()
            << " needs the control socket of Linux; on Windows, type it in the receiver's own console\n";
  return 2;
}

}  // namespace tolka::tools
