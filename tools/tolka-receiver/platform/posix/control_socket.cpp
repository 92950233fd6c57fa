/*
 * Works out where the control socket lives and makes its folder private. Server and client each
 * derive the path from their environment, so both need the same settings to meet; only the server
 * prepares the folder, before it listens.
 */
#include "tools/tolka-receiver/platform/posix/control_socket.h"

#include "core/digest.h"
#include "core/system.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tolka::tools {

namespace fs = std::filesystem;

fs::path controlSocketPath(const desktop::Environment& environment) {
  const std::optional<fs::path> runtime = core::environmentPath("XDG_RUNTIME_DIR");
  // A relative runtime folder is ignored, as it would depend on where the program was started.
  const fs::path folder = runtime && runtime->is_absolute() ? *runtime / "tolka" : environment.dataFolder / "run";
  if (!environment.tolkaHomeSet) return folder / "control";
  // Normalized first, so "/a/../b" and "/b" give the same name, while different data folders get
  // sockets of their own.
  const std::string digest = core::sha256Hex(fs::absolute(environment.dataFolder).lexically_normal().string());
  return folder / ("control-" + digest.substr(0, 16));
}

void prepareOwnFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("Could not make " + folder.string() + ": " + std::strerror(errno));
  }
  struct stat st {};
  // lstat does not follow links, so a symbolic link at this path is refused as not being a folder.
  if (::lstat(folder.c_str(), &st) != 0) throw std::runtime_error("Could not read " + folder.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    throw std::runtime_error(folder.string() + " is not a folder of this user's own");
  }
  // Another user who can reach the socket is refused by the server, but need not see it at all.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    throw std::runtime_error("Could not close " + folder.string() + " to other users: " + std::strerror(errno));
  }
}

}  // namespace tolka::tools
