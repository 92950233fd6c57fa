// tolka-send: sends files to a Tolka receiver from a terminal or a script, as a phone would.
#include "tools/tolka-send/commands.h"
#include "tools/tolka-send/exit_codes.h"
#include "tools/tolka-send/help.h"
#include "tools/terminal.h"

#include <iostream>
#include <map>
#include <string_view>

using namespace tolka::send;

namespace {

using Command = int (*)(const CommandLine&, ConfigStore&);

// The commands that use the configuration; parseCommandLine has already refused any other name.
const std::map<std::string_view, Command> commands = {
    {"pair", pairCommand}, {"send", sendCommand},     {"receive", receiveCommand}, {"decline", declineCommand},
    {"info", infoCommand}, {"cancel", cancelCommand}, {"unpair", unpairCommand},
};

int run(const CommandLine& line) {
  if (line.version) {
    std::cout << "tolka-send " TOLKA_VERSION "\n";
    return 0;
  }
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
    return static_cast<int>(ExitCode::usage);
  }
  const auto command = commands.find(line.command);
  if (command == commands.end()) throw std::logic_error("tolka-send has no command \"" + line.command + "\"");
  ConfigStore store(ConfigStore::defaultFolder());
  return command->second(line, store);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on a socket or on standard error is reported as an error, not a signal.
  tolka::tools::reportBrokenPipesAsErrors();
  try {
    return run(parseCommandLine(std::vector<std::string>(argv + 1, argv + argc)));
  } catch (const UsageError& e) {
    std::cerr << "tolka-send: " << e.what() << "\n" << usageText();
    return static_cast<int>(ExitCode::usage);
  } catch (const std::exception& e) {
    std::cerr << "tolka-send: " << e.what() << std::endl;
    return static_cast<int>(exitCodeOf(e));
  }
}
