#include "tools/terminal.h"

#include "core/system.h"

#include <windows.h>

namespace tolka::tools {

namespace {

HANDLE handleOf(Stream stream) { return ::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

}  // namespace

bool isTerminal(Stream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(handleOf(stream), &mode) != 0;
}

// Windows has no journal; a service's output goes wherever its host sends it.
bool outputGoesToJournal() { return false; }

std::string stopCommand(const std::string&) { return "taskkill /PID " + std::to_string(core::processId()); }

std::size_t terminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(handleOf(Stream::errors), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<std::size_t>(columns);
  }
  return 80;
}

std::tm localTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  ::localtime_s(&local, &seconds);
  return local;
}

// Windows has no SIGPIPE: a write to a closed pipe or socket fails with an error already.
void reportBrokenPipesAsErrors() {}

}  // namespace tolka::tools
