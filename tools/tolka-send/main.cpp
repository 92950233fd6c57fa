// tolka-send: sends files to a Tolka receiver from a terminal or a script, as a phone would.
#include "tools/tolka-send/commands.h"
#include "tools/tolka-send/help.h"

#include <csignal>
#include <iostream>

using namespace tolka::send;

namespace {

int run(const CommandLine& line) {
  if (line.command == "help") {
    std::cout << helpText(line.arguments.empty() ? "" : line.arguments[0]);
    return 0;
  }
  if (line.help) {
    std::cout << helpText(line.command);
    return 0;
  }
  if (line.command.empty()) {
    std::cerr << usageText();
    return 2;
  }
  ConfigStore store(ConfigStore::defaultFolder());
  if (line.command == "pair") return pairCommand(line, store);
  if (line.command == "send") return sendCommand(line, store);
  if (line.command == "receive") return receiveCommand(line, store);
  if (line.command == "decline") return declineCommand(line, store);
  if (line.command == "info") return infoCommand(line, store);
  if (line.command == "cancel") return cancelCommand(line, store);
  return unpairCommand(line, store);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on a socket or on standard error is reported as an error, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run(parseCommandLine(std::vector<std::string>(argv + 1, argv + argc)));
  } catch (const UsageError& e) {
    std::cerr << "tolka-send: " << e.what() << "\n" << usageText();
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tolka-send: " << e.what() << std::endl;
    return 1;
  }
}
