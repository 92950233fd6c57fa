#include "core/files.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/digest.h"
#include "core/safe_names.h"

namespace tolka::core {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Closes fd, keeping the errno of the failure that came before, and throws it.
[[noreturn]] void closeAndThrow(int fd, const char* what, const fs::path& path) {
  const int err = errno;
  ::close(fd);
  errno = err;
  throwErrno(what, path);
}

// False on an error other than an interruption (errno tells which).
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

constexpr int maxUniqueNames = 10000;

}  // namespace

void writeFileAtomic(const fs::path& file, std::string_view text, FileAccess access) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  fs::path tmp = file;
  tmp += ".tmp";
  const mode_t mode = access == FileAccess::ownerOnly ? 0600 : 0644;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throwErrno("Could not write", tmp);
  // An earlier .tmp may have been created with wider permissions.
  if ((access == FileAccess::ownerOnly && ::fchmod(fd, 0600) != 0) || !writeAll(fd, text.data(), text.size()) ||
      ::fsync(fd) != 0) {
    closeAndThrow(fd, "Could not write", tmp);
  }
  if (::close(fd) != 0) throwErrno("Could not write", tmp);
  fs::rename(tmp, file);
}

fs::path pathFromUtf8(std::string_view utf8) {
  return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throwErrno("Could not read", file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throwErrno("Could not read", file);
  return text;
}

fs::path reserveUniqueFile(const fs::path& directory, std::string_view name) {
  const NameParts parts = splitExtension(name);
  int lastError = EEXIST;
  for (int n = 1; n <= maxUniqueNames; ++n) {
    const fs::path candidate =
        joinPath(directory, n == 1 ? std::string(name)
                                   : parts.stem + " (" + std::to_string(n) + ")" + parts.extension);
    // O_EXCL refuses anything already at the path (file, folder, even a dangling link), so no
    // separate existence check is needed and a rival creating the name meanwhile cannot win it.
    int fd;
    do {
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    ::close(fd);
    return candidate;
  }
  // The last failure tells a missing or read-only folder apart from a full one.
  throw fs::filesystem_error("No file name is left", joinPath(directory, name),
                             std::error_code(lastError, std::generic_category()));
}

fs::path joinPath(const fs::path& directory, std::string_view name) {
  fs::path joined = directory;
  const auto& text = directory.native();
  if (text.empty() || text.back() != fs::path::preferred_separator) {
    joined += fs::path::preferred_separator;
  }
  joined += pathFromUtf8(name);
  return joined;
}

std::string baseName(std::string_view path) {
  const std::size_t sep = path.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::int64_t fileSizeOr0(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

PartFile::PartFile(const fs::path& path, std::int64_t offset) : path_(path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) fail();
  if (::ftruncate(fd_, offset) != 0 || ::lseek(fd_, offset, SEEK_SET) < 0) fail();
}

PartFile::~PartFile() {
  if (fd_ >= 0) ::close(fd_);
}

void PartFile::write(const char* data, std::size_t size) {
  if (!writeAll(fd_, data, size)) fail();
}

void PartFile::fail() {
  if (fd_ < 0) throwErrno("Could not write", path_);
  closeAndThrow(std::exchange(fd_, -1), "Could not write", path_);
}

std::string sha256HexOfFile(const fs::path& file) {
  DigestSink sink;
  Sha256 hasher(sink);
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno != ENOENT) throwErrno("Could not read", file);
  if (fd >= 0) {
    std::vector<char> buffer(1024 * 1024);
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) closeAndThrow(fd, "Could not read", file);
      if (n == 0) break;
      hasher.add(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
  hasher.close();
  return sink.hex();
}

}  // namespace tolka::core
