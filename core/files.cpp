#include "core/files.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tolka::core {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

}  // namespace

void writeFileAtomic(const fs::path& file, std::string_view text, FileAccess access) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  fs::path tmp = file;
  tmp += ".tmp";
  const mode_t mode = access == FileAccess::ownerOnly ? 0600 : 0644;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throwErrno("Could not write", tmp);
  auto fail = [&] {
    const int err = errno;
    ::close(fd);
    errno = err;
    throwErrno("Could not write", tmp);
  };
  // An earlier .tmp may have been created with wider permissions.
  if (access == FileAccess::ownerOnly && ::fchmod(fd, 0600) != 0) fail();
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail();
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail();
  if (::close(fd) != 0) throwErrno("Could not write", tmp);
  fs::rename(tmp, file);
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throwErrno("Could not read", file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throwErrno("Could not read", file);
  return text;
}

}  // namespace tolka::core
