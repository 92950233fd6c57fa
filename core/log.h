#pragma once
// One logger per area of the program. Nothing is written until configureLogging names where:
// a rotating file in the data folder and, for the terminal program, standard error. Under
// systemd, whose journal takes standard error, that is the journal, each line with its priority.
//
// Never log a token, a pairing secret, a private key or a whole invitation.
#include <spdlog/logger.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tolka::core {

enum class LogArea { service, transfers, pairing, controller, advertising, network, library };

spdlog::logger& logger(LogArea area);

struct LogOptions {
  // Which program writes, on every line of the file with its process id: the desktop program and
  // the receiver may share a data folder.
  std::string program = "tolka";
  // "tolka.log" in this folder (created 0700, files 0600), rotated by size.
  std::optional<std::filesystem::path> folder;
  spdlog::level::level_enum fileLevel = spdlog::level::info;
  // Standard error from this level up; none: not at all. When standard error is the journal,
  // from info up at least, as "<6>area message": the journal keeps time, program and pid.
  std::optional<spdlog::level::level_enum> errorsLevel;
};

// Replaces the destinations of every logger. A log file that cannot be opened is reported on
// standard error once and left out: logging never stops the program.
void configureLogging(const LogOptions& options);

// A failure the program absorbs and goes on from, logged at warning as "WHAT: CAUSE". Call it
// inside the catch block: the cause is the exception being handled.
void logAbsorbed(LogArea area, std::string_view what) noexcept;
// The same for a failure carried as an error code.
void logAbsorbed(LogArea area, std::string_view what, const std::error_code& cause) noexcept;

// Writes out what the destinations still buffer.
void flushLogs();

}  // namespace tolka::core
