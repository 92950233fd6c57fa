#include "tools/terminal.h"

#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tolka::tools {

bool isTerminal(Stream stream) { return ::isatty(stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO) == 1; }

std::size_t terminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::tm localTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

void reportBrokenPipesAsErrors() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace tolka::tools
