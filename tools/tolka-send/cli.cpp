/*
 * Turns a list of words into a checked command line and converts option values into numbers.
 * parseCommandLine first sorts the words into options and positional ones, then finds the command
 * in a fixed table and checks the collected options against its entry. The converters work on the
 * text stored in the parsed line, so a malformed rate or number of seconds is noticed only when
 * they are called, not during parsing. What they and the parser reject is thrown as UsageError.
 */
#include "tools/tolka-send/cli.h"

#include "core/protocol.h"
#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tolka::send {

namespace {

struct KnownCommand {
  std::string_view name;
  std::vector<std::string_view> options;
};

// Options that take a value, whichever command they belong to, so that the value is never
// mistaken for the command or an argument.
bool takesValue(std::string_view option) {
  static constexpr std::string_view withValue[] = {"--to", "--name", "--limit-rate", "--retry-for", "--dir"};
  return std::find(std::begin(withValue), std::end(withValue), option) != std::end(withValue);
}

const std::vector<KnownCommand>& knownCommands() {
  // Built once and kept for the program's life, so the pointers findCommand returns stay valid.
  static const std::vector<KnownCommand> commands = {
      {"pair", {"--name"}},
      {"send", {"--to", "--limit-rate", "--retry-for"}},
      {"receive", {"--to", "--dir", "--follow", "--limit-rate", "--retry-for"}},
      {"decline", {"--to"}},
      {"info", {}},
      {"cancel", {"--to"}},
      {"unpair", {"--to"}},
      {"help", {}},
  };
  return commands;
}

const KnownCommand* findCommand(std::string_view name) {
  for (const KnownCommand& known : knownCommands()) {
    if (known.name == name) return &known;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> CommandLine::option(std::string_view name) const {
  const auto found = options.find(name);
  if (found == options.end()) return std::nullopt;
  // A flag given without a value yields an empty string here, not nullopt.
  return found->second;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  // Options wait here because they may precede the command that decides whether they are allowed,
  // as in --to Office send a.txt.
  std::vector<std::pair<std::string, std::optional<std::string>>> given;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Options are long ("--to") but for -h; a transfer id may well start with a single "-".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h")) {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      // Splits at the first equals sign, so --to=a=b gives the value a=b, and --to= gives an empty
      // value that still counts as given.
      given.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    } else if (takesValue(arg)) {
      if (i + 1 == args.size()) throw UsageError("Option " + arg + " needs a value");
      // The next word is taken whatever it looks like: in --to --help the value is --help.
      given.emplace_back(arg, args[++i]);
    } else {
      given.emplace_back(arg, std::nullopt);
    }
  }
  if (!positional.empty()) {
    line.command = positional.front();
    line.arguments.assign(positional.begin() + 1, positional.end());
  }
  const KnownCommand* known = line.command.empty() ? nullptr : findCommand(line.command);
  if (!line.command.empty() && !known) {
    throw UsageError("Unknown command \"" + line.command + "\"; see tolka-send --help");
  }
  for (auto& [name, value] : given) {
    // Without a command no option is allowed; only help, handled above, may stand alone.
    const bool allowed = known && std::find(known->options.begin(), known->options.end(), name) != known->options.end();
    if (!allowed) {
      throw UsageError("Unknown option " + name + (known ? " for " + line.command : std::string()) +
                       "; see tolka-send " + (known ? line.command + " " : std::string()) + "--help");
    }
    if (takesValue(name) && !value) throw UsageError("Option " + name + " needs a value");
    if (!takesValue(name) && value) throw UsageError("Option " + name + " takes no value");
    // A repeated option keeps its last value.
    line.options[name] = value.value_or("");
  }
  return line;
}

namespace {

std::optional<std::int64_t> positiveNumber(std::string_view text) {
  const auto value = core::parseInteger(text);
  if (!value || *value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::int64_t parseSeconds(std::string_view text) {
  const auto value = positiveNumber(text);
  if (!value) throw UsageError("\"" + std::string(text) + "\" is not a positive number of seconds");
  return *value;
}

std::int64_t parseRate(std::string_view text) {
  std::int64_t multiplier = 1;
  if (!text.empty()) {
    // For 8M the multiplier becomes 1048576 and the text 8 remains, giving 8388608.
    switch (text.back()) {
      case 'k': case 'K': multiplier = 1024; break;
      case 'm': case 'M': multiplier = 1024 * 1024; break;
      case 'g': case 'G': multiplier = 1024 * 1024 * 1024; break;
      default: break;
    }
    if (multiplier != 1) text.remove_suffix(1);
  }
  const auto value = positiveNumber(text);
  // Dividing the limit instead of multiplying the value keeps the check itself from overflowing:
  // with G the largest accepted number is 8589934591.
  if (!value || *value > std::numeric_limits<std::int64_t>::max() / multiplier) {
    throw UsageError("A rate is a positive number of bytes per second, optionally followed by K, M or G");
  }
  return *value * multiplier;
}

TransferOptions transferOptions(const CommandLine& line) {
  TransferOptions options;
  // An option not given leaves the default: no rate limit, and 120 seconds of retrying.
  if (const auto rate = line.option("--limit-rate")) options.rateLimit = parseRate(*rate);
  if (const auto seconds = line.option("--retry-for")) options.retryFor = std::chrono::seconds(parseSeconds(*seconds));
  return options;
}

const std::string& transferIdArgument(const CommandLine& line) {
  if (line.arguments.size() != 1) throw UsageError(line.command + " needs one transfer id");
  // The returned reference points into line, so line must outlive its use.
  const std::string& transferId = line.arguments[0];
  if (!core::isValidTransferId(transferId)) throw UsageError("\"" + transferId + "\" is not a transfer id");
  return transferId;
}

}  // namespace tolka::send
