#pragma once
// The command line of tolka-send: one command, its arguments and its options.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolka::send {

// The command line is wrong; the program exits with ExitCode::usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How much goes to standard error: -q leaves warnings and errors, -v adds a line per file.
enum class Verbosity { quiet, normal, verbose };

struct CommandLine {
  std::string command;  // empty when only --help, --version (or nothing) was given
  std::vector<std::string> arguments;
  std::map<std::string, std::string, std::less<>> options;  // "--to" -> value; flags map to ""
  bool help = false;
  bool version = false;
  Verbosity verbosity = Verbosity::normal;

  bool has(std::string_view option) const { return options.contains(option); }
  std::optional<std::string> option(std::string_view name) const;
};

// Splits argv into command, arguments and options, checking every option against the command.
// Options may come before or after the arguments, as "--to NAME" or "--to=NAME"; "--" ends them.
// -h/--help, -q/--quiet, -v/--verbose and --version go anywhere.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The options send and receive share.
struct TransferOptions {
  std::optional<std::int64_t> rateLimit;  // bytes per second
  std::chrono::seconds retryFor{120};     // keep trying this long after the last success
};

// --limit-rate and --retry-for of the command line.
TransferOptions transferOptions(const CommandLine& line);

// The single argument of a command that takes a transfer id; UsageError for anything else.
const std::string& transferIdArgument(const CommandLine& line);

// "8M" -> 8 MiB: a positive byte count with an optional K, M or G (powers of 1024).
std::int64_t parseRate(std::string_view text);

// A positive whole number of seconds.
std::int64_t parseSeconds(std::string_view text);

}  // namespace tolka::send
