/*
 * Turns the arguments of tolka-send into a CommandLine, with CLI11 doing the parsing and
 * UsageError reporting what is wrong. parseCommandLine() registers the commands of
 * knownCommands(), moves the command to the front, holds back what follows "--", and then sorts
 * what CLI11 could not place into transfer ids and errors. Option values stay text at that stage.
 * transferOptions(), parseRate(), parseSeconds() and transferIdArgument() check them when called,
 * so a bad number or id is found only then.
 */
#include "tools/tolka-send/cli.h"

#include "core/protocol.h"
#include "core/text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tolka::send {

namespace {

struct KnownOption {
  std::string_view name;
  bool takesValue;
};

struct KnownCommand {
  std::string_view name;
  std::vector<KnownOption> options;
  // Lets parseCommandLine() accept a leftover word with a single leading dash as an argument.
  bool takesTransferId = false;
};

constexpr KnownOption to{"--to", true};
constexpr KnownOption limitRate{"--limit-rate", true};
constexpr KnownOption retryFor{"--retry-for", true};

const std::vector<KnownCommand>& knownCommands() {
  // The one table behind both the parser and commandFirst(). It is static, so the pointers to its
  // entries that parseCommandLine() keeps stay valid.
  static const std::vector<KnownCommand> commands = {
      {"pair", {{"--name", true}}},
      {"send", {to, limitRate, retryFor}},
      {"receive", {to, {"--dir", true}, {"--follow", false}, limitRate, retryFor}},
      {"decline", {to}, true},
      {"info", {}},
      {"cancel", {to}, true},
      {"unpair", {to}},
      {"help", {}},
  };
  return commands;
}

// Searches all commands, because the command is not known yet when this is asked. An option name
// must therefore take a value in every command that has it, or in none.
bool takesValue(std::string_view option) {
  return std::any_of(knownCommands().begin(), knownCommands().end(), [option](const KnownCommand& command) {
    return std::any_of(command.options.begin(), command.options.end(),
                       [option](const KnownOption& known) { return known.takesValue && known.name == option; });
  });
}

// CLI11 takes a command's options only after the command; ours may come before it too
// ("tolka-send --to PC send a.jpg"), so the command goes first.
std::vector<std::string> commandFirst(std::vector<std::string> args) {
  // With "--to PC send a.jpg", "--to" takes a value, so "PC" is skipped and "send" is found at
  // index 2, giving "send --to PC a.jpg". "--to=PC" equals no known name, so only that one word is
  // passed over.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg.starts_with("-")) {
      if (takesValue(arg)) ++i;  // its value is no command
      continue;
    }
    // Moves element i to the front and shifts those before it by one, keeping their order.
    std::rotate(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    break;
  }
  return args;
}

// CLI11's own words for the usual mistakes, in this program's; the rest as CLI11 puts them.
[[noreturn]] void refuse(const CLI::ParseError& error) {
  const std::string text = error.what();
  // These tests depend on the wording of CLI11's messages; a text that fits neither pattern is
  // passed on unchanged at the end.
  if (error.get_name() == "ArgumentMismatch") {
    if (const std::size_t colon = text.find(':'); colon != std::string::npos && text.find("missing") != std::string::npos) {
      throw UsageError("Option " + text.substr(0, colon) + " needs a value");
    }
    if (const std::size_t space = text.find(' '); text.find("flag override") != std::string::npos) {
      throw UsageError("Option --" + text.substr(0, space) + " takes no value");
    }
  }
  throw UsageError(text);
}

}  // namespace

std::optional<std::string> CommandLine::option(std::string_view name) const {
  // A flag that was given yields an empty string, while nullopt means the option was absent.
  const auto found = options.find(name);
  if (found == options.end()) return std::nullopt;
  return found->second;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  CLI::App app("tolka-send");
  // The manual pages are ours (help.cpp); CLI11 only reads the command line.
  app.set_help_flag();
  // Leftover words are collected instead of refused, so that the checks after parsing can word the
  // errors.
  app.allow_extras();
  // "/photos" is a path on every system, never a Windows-style option.
  app.allow_windows_style_options(false);
  bool quiet = false;
  bool verbose = false;
  app.add_flag("-h,--help", line.help);
  app.add_flag("-q,--quiet", quiet);
  app.add_flag("-v,--verbose", verbose);
  app.add_flag("--version", line.version);
  // No command is allowed as well, for --help or --version alone.
  app.require_subcommand(0, 1);

  struct Given {
    const KnownCommand* command;
    CLI::App* parsed;
    std::vector<std::pair<const KnownOption*, CLI::Option*>> options;
    std::vector<std::string> values;
    std::vector<std::string> arguments;
  };
  std::vector<Given> commands;
  // CLI11 keeps references to members of each Given until parsing is done. Without the reserve, a
  // growing vector would move the elements and leave those references dangling.
  commands.reserve(knownCommands().size());
  for (const KnownCommand& known : knownCommands()) {
    Given& given = commands.emplace_back();
    given.command = &known;
    given.parsed = app.add_subcommand(std::string(known.name));
    // Options of the program (-q, --help) may follow the command; unknown ones are sorted out below.
    given.parsed->fallthrough();
    given.parsed->allow_extras();
    // Sized before any option is bound to values[i], since growing it later would move the
    // strings.
    given.values.resize(known.options.size());
    for (std::size_t i = 0; i < known.options.size(); ++i) {
      const KnownOption& option = known.options[i];
      const std::string name(option.name);
      // Refusing an override makes "--follow=no" an error, which refuse() rewords.
      given.options.emplace_back(&option, option.takesValue ? given.parsed->add_option(name, given.values[i])
                                                            : given.parsed->add_flag(name)->disable_flag_override());
    }
    given.parsed->add_option("arguments", given.arguments);
  }

  // What follows "--" is arguments only; CLI11 is not shown it, as it would still see --help there.
  std::vector<std::string> reversed = commandFirst(args);
  const auto end = std::find(reversed.begin(), reversed.end(), "--");
  // Copied before the erase below removes it. "send a.jpg -- -x" leaves "send a.jpg" to parse and
  // "-x" here; without "--" the range is empty.
  const std::vector<std::string> afterEnd(end == reversed.end() ? end : end + 1, reversed.end());
  reversed.erase(end, reversed.end());
  // CLI11's parse of a vector expects the arguments last to first.
  std::reverse(reversed.begin(), reversed.end());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    refuse(e);
  }
  if (quiet && verbose) throw UsageError("Choose one of --quiet and --verbose");
  line.verbosity = quiet ? Verbosity::quiet : verbose ? Verbosity::verbose : Verbosity::normal;

  const auto chosen = std::find_if(commands.begin(), commands.end(), [](const Given& g) { return g.parsed->parsed(); });
  // True includes the leftovers of the subcommands, where unknown options after a command end up.
  std::vector<std::string> extras = app.remaining(true);
  if (chosen == commands.end()) {
    // Words after "--" cannot name a command, so "tolka-send -- send" is refused as an unknown
    // command.
    extras.insert(extras.end(), afterEnd.begin(), afterEnd.end());
    if (!extras.empty() && extras.front().starts_with("-")) {
      throw UsageError("Unknown option " + extras.front() + "; see tolka-send --help");
    }
    if (!extras.empty()) throw UsageError("Unknown command \"" + extras.front() + "\"; see tolka-send --help");
    return line;
  }
  line.command = std::string(chosen->command->name);
  line.arguments = chosen->arguments;
  line.arguments.insert(line.arguments.end(), afterEnd.begin(), afterEnd.end());
  for (const std::string& extra : extras) {
    // Transfer ids are base64url, so one may start with "-": it is no option of ours.
    if (chosen->command->takesTransferId && !extra.starts_with("--")) {
      line.arguments.push_back(extra);
      continue;
    }
    throw UsageError("Unknown option " + extra + " for " + line.command + "; see tolka-send " + line.command +
                     " --help");
  }
  for (const auto& [known, option] : chosen->options) {
    // Options not given stay out of the map, which is what has() and option() rely on.
    if (option->count() == 0) continue;
    line.options[std::string(known->name)] = known->takesValue ? option->as<std::string>() : "";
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
    switch (text.back()) {
      case 'k': case 'K': multiplier = 1024; break;
      case 'm': case 'M': multiplier = 1024 * 1024; break;
      case 'g': case 'G': multiplier = 1024 * 1024 * 1024; break;
      default: break;
    }
    // The last character is removed only if it was a known suffix. "8M" becomes 8 times 1048576,
    // that is 8388608.
    if (multiplier != 1) text.remove_suffix(1);
  }
  const auto value = positiveNumber(text);
  // Dividing the limit tests for overflow before the multiplication could cause it: with G, the
  // largest number accepted is 8589934591.
  if (!value || *value > std::numeric_limits<std::int64_t>::max() / multiplier) {
    throw UsageError("A rate is a positive number of bytes per second, optionally followed by K, M or G");
  }
  return *value * multiplier;
}

TransferOptions transferOptions(const CommandLine& line) {
  // An option not given keeps its default: no rate limit, and 120 seconds of retrying.
  TransferOptions options;
  if (const auto rate = line.option("--limit-rate")) options.rateLimit = parseRate(*rate);
  if (const auto seconds = line.option("--retry-for")) options.retryFor = std::chrono::seconds(parseSeconds(*seconds));
  return options;
}

const std::string& transferIdArgument(const CommandLine& line) {
  if (line.arguments.size() != 1) throw UsageError(line.command + " needs one transfer id");
  // The result refers into line.arguments, so it must not be used after the CommandLine is gone or
  // its arguments change.
  const std::string& transferId = line.arguments[0];
  if (!core::isValidTransferId(transferId)) throw UsageError("\"" + transferId + "\" is not a transfer id");
  return transferId;
}

}  // namespace tolka::send
