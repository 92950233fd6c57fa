/*
 * Answers questions about the process's streams, time zone and stop command with POSIX calls and
 * the variables systemd sets.
 */
#include "tools/terminal.h"

#include "core/system.h"

#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolka::tools {

bool isTerminal(Stream stream) { return ::isatty(stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO) == 1; }

bool outputGoesToJournal() {
  // systemd names the journal's stream as "device:inode" (see systemd.exec).
  const auto stream = core::environment("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  struct stat st {};
  // A value such as "8:12345" gives device 8 and inode 12345; unless both numbers parse, the
  // answer is no.
  if (!stream || std::sscanf(stream->c_str(), "%llu:%llu", &device, &inode) != 2) return false;
  // The variable alone proves nothing, since a child inherits it even when its output is
  // redirected.
  return ::fstat(STDOUT_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

std::string stopCommand(const std::string& serviceName) {
  // systemd gives every process it starts for a unit its invocation id.
  if (core::environment("INVOCATION_ID")) return "systemctl --user stop " + serviceName;
  return "kill " + std::to_string(core::processId());
}

std::size_t terminalColumns() {
  winsize size{};
  // The call can succeed and still report 0 columns.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::tm localTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

// Applies to the whole process; such a write then fails with EPIPE.
void reportBrokenPipesAsErrors() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace tolka::tools
