#include "core/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "core/native_file.h"
#include "core/system.h"

namespace tolka::core {

namespace {

constexpr std::size_t logFileBytes = 2 * 1024 * 1024;
// Counts the rotated files beside the current one, so the logs take up to about four times
// logFileBytes, 8 MiB.
constexpr std::size_t logFilesKept = 3;

// Every logger writes into this one fan-out, so reconfiguring swaps destinations for all areas.
std::shared_ptr<spdlog::sinks::dist_sink_mt>& destinations() {
  static auto sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  return sinks;
}

std::shared_ptr<spdlog::logger> makeLogger(const char* name) {
  auto made = std::make_shared<spdlog::logger>(name, destinations());
  made->set_level(spdlog::level::off);
  // A line is on disk once logged, so a crash keeps what led to it.
  made->flush_on(spdlog::level::info);
  return made;
}

// A new file or folder is made the owner's alone, whatever the umask; one kept from before is
// restricted by its path (Windows gives the C library's handle no right to change the access
// list, and Wine drops a list set afterwards on a file it made for its mode bits).
void makeOwnersAlone(const std::filesystem::path& path, bool folder) {
  std::error_code error;
  if (folder) {
    error = native::createFolder(path, FileAccess::ownerOnly);
  } else {
    const NativeFile made = NativeFile::open(path, NativeFile::Open::createNew, FileAccess::ownerOnly);
    if (!made.isOpen()) error = made.error();
  }
  if (error == std::errc::file_exists) error = native::restrictToOwner(path);
  if (error) std::cerr << "tolka: the log " << (folder ? "folder " : "file ") << "stays open to others: " << error.message() << "\n";
}

std::shared_ptr<spdlog::sinks::sink> openLogFile(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  makeOwnersAlone(folder, true);
  spdlog::file_event_handlers handlers;
  // Rotation reopens the file.
  handlers.before_open = [](const spdlog::filename_t& file) { makeOwnersAlone(std::filesystem::path(file), false); };
  return std::make_shared<spdlog::sinks::rotating_file_sink_mt>((folder / "tolka.log").string(), logFileBytes,
                                                                 logFilesKept, false, handlers);
}

// The syslog priority the journal reads from a line's "<N>" prefix.
class JournalPriority : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& out) override {
    char digit = '6';
    switch (message.level) {
      case spdlog::level::critical: digit = '2'; break;
      case spdlog::level::err: digit = '3'; break;
      case spdlog::level::warn: digit = '4'; break;
      case spdlog::level::info: digit = '6'; break;
      default: digit = '7'; break;
    }
    out.push_back(digit);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<JournalPriority>(); }
};

std::shared_ptr<spdlog::sinks::sink> toJournal(spdlog::level::level_enum level) {
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<JournalPriority>('*').set_pattern("<%*>%-11n %v");
  sink->set_formatter(std::move(formatter));
  sink->set_level(std::min(level, spdlog::level::info));
  return sink;
}

}  // namespace

spdlog::logger& logger(LogArea area) {
  // Indexed by the value of LogArea, so the names must stay in the order of its enumerators.
  static const std::array<std::shared_ptr<spdlog::logger>, 7> loggers = {
      makeLogger("service"),     makeLogger("transfers"), makeLogger("pairing"), makeLogger("controller"),
      makeLogger("advertising"), makeLogger("network"),   makeLogger("library")};
  return *loggers[static_cast<std::size_t>(area)];
}

void configureLogging(const LogOptions& options) {
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks;
  // The program's own name holds no %, so it goes into the pattern as it is.
  const std::string pattern = "%Y-%m-%d %H:%M:%S.%e " + options.program + "[%P] %-5l %-11n %v";
  if (options.folder) {
    try {
      sinks.push_back(openLogFile(*options.folder));
      sinks.back()->set_level(options.fileLevel);
      sinks.back()->set_pattern(pattern);
    } catch (const spdlog::spdlog_ex& e) {
      std::cerr << "tolka: no log file: " << e.what() << "\n";
    }
  }
  if (options.errorsLevel && standardErrorIsJournal()) {
    sinks.push_back(toJournal(*options.errorsLevel));
  } else if (options.errorsLevel) {
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    sinks.back()->set_level(*options.errorsLevel);
    sinks.back()->set_pattern(pattern);
  }
  // Loggers skip formatting what no destination wants.
  spdlog::level::level_enum lowest = spdlog::level::off;
  for (const auto& sink : sinks) lowest = std::min(lowest, sink->level());
  destinations()->set_sinks(std::move(sinks));
  for (int area = 0; area <= static_cast<int>(LogArea::library); ++area) {
    logger(static_cast<LogArea>(area)).set_level(lowest);
  }
}

void logAbsorbed(LogArea area, std::string_view what) noexcept {
  try {
    std::string cause = "unknown failure";
    try {
      if (const std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const std::exception& e) {
      cause = e.what();
    } catch (...) {
    }
    logger(area).warn("{}: {}", what, cause);
  } catch (...) {
    // Logging never throws into the code that absorbs a failure.
  }
}

void logAbsorbed(LogArea area, std::string_view what, const std::error_code& cause) noexcept {
  try {
    logger(area).warn("{}: {}", what, cause.message());
  } catch (...) {
    // As above.
  }
}

void flushLogs() { destinations()->flush(); }

}  // namespace tolka::core
