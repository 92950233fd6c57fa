#pragma once
// One logger per area of the program. Nothing is written until configureLogging names where:
// a rotating file in the data folder and, for the terminal program, standard error.
//
// Never log a token, a pairing secret, a private key or a whole invitation.
#include <spdlog/logger.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace tolka::core {

enum class LogArea { service, transfers, pairing, controller, advertising, network, library };

spdlog::logger& logger(LogArea area);

struct LogOptions {
  // "tolka.log" in this folder (created 0700, files 0600), rotated by size.
  std::optional<std::filesystem::path> folder;
  spdlog::level::level_enum fileLevel = spdlog::level::info;
  // Standard error from this level up; none: not at all.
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
