/*
 * Lets one process at a time hold the flock on tolka.lock, and lets a later start send a short
 * request to the socket in the same folder. Two starts meet only when instanceFolder gives both
 * the same folder. The kernel drops the lock when its process ends, so a leftover lock file blocks
 * nobody.
 */
#include "desktop/platform/linux/single_instance.h"

#include "core/log.h"
#include "core/system.h"
#include "desktop/settings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tolka::desktop {

namespace fs = std::filesystem;

fs::path instanceFolder() {
  const auto runtime = core::environment("XDG_RUNTIME_DIR");
  if (runtime && fs::path(*runtime).is_absolute()) return *runtime;
  return dataFolder();
}

fs::path instanceSocketPath() { return instanceFolder() / "tolka.sock"; }

InstanceLock takeInstanceLock() {
  fs::path file;
  try {
    file = instanceFolder() / "tolka.lock";
  } catch (const std::exception&) {
    core::logAbsorbed(core::LogArea::controller, "no folder for the instance lock");
    return InstanceLock::unavailable;
  }
  // Never closed: the lock lasts as long as the process.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return InstanceLock::unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::taken;
  // Read before close, which may change errno. Only EWOULDBLOCK proves another holder.
  const bool held = errno == EWOULDBLOCK;
  ::close(fd);
  return held ? InstanceLock::heldByAnother : InstanceLock::unavailable;
}

bool askRunningInstanceToShow() {
  const std::string path = instanceSocketPath().string();
  sockaddr_un address{};
  // The terminator must fit too: with the 108 bytes of Linux, 107 is the longest path.
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool told = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  if (told) {
    const std::size_t length = sizeof(showRequest) - 1;
    // MSG_NOSIGNAL turns a closed peer into an error instead of a fatal SIGPIPE.
    told = ::send(fd, showRequest, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
  }
  ::close(fd);
  return told;
}

}  // namespace tolka::desktop
