#include "core/files.h"

#include <cerrno>
#include <cstdio>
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

int openRetrying(const fs::path& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

constexpr int maxUniqueNames = 10000;

// Tries "name", "stem (2).ext" … in directory with claim, which answers 0 or the errno of its
// failure. Only a taken name (EEXIST) moves on: any other failure would repeat for every number.
template <class Claim>
fs::path claimUniqueName(const fs::path& directory, std::string_view name, Claim claim) {
  const NameParts parts = splitExtension(name);
  for (int n = 1; n <= maxUniqueNames; ++n) {
    const fs::path candidate =
        joinPath(directory, n == 1 ? std::string(name)
                                   : parts.stem + " (" + std::to_string(n) + ")" + parts.extension);
    const int error = claim(candidate);
    if (error == 0) return candidate;
    if (error != EEXIST) {
      throw fs::filesystem_error("Could not save the file", candidate, std::error_code(error, std::generic_category()));
    }
  }
  throw fs::filesystem_error("No file name is left", joinPath(directory, name),
                             std::error_code(EEXIST, std::generic_category()));
}

}  // namespace

void writeFileAtomic(const fs::path& file, std::string_view text, FileAccess access) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  fs::path tmp = file;
  tmp += ".tmp";
  // A fresh file each time: whatever sits at the .tmp path (an old file with wider permissions, a
  // planted link) is removed rather than written through.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) throwErrno("Could not write", tmp);
  const mode_t mode = access == FileAccess::ownerOnly ? 0600 : 0644;
  const int fd = openRetrying(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throwErrno("Could not write", tmp);
  const auto failAndRemove = [&tmp](const char* what) {
    const int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    throwErrno(what, tmp);
  };
  if (!writeAll(fd, text.data(), text.size()) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    failAndRemove("Could not write");
  }
  if (::close(fd) != 0) failAndRemove("Could not write");
  if (::rename(tmp.c_str(), file.c_str()) != 0) failAndRemove("Could not replace");
  syncFolder(file.has_parent_path() ? file.parent_path() : fs::path("."));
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
  // O_EXCL refuses anything already at the path (file, folder, even a dangling link), so no
  // separate existence check is needed and a rival creating the name meanwhile cannot win it.
  return claimUniqueName(directory, name, [](const fs::path& candidate) {
    const int fd = openRetrying(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
  });
}

fs::path freeUniqueName(const fs::path& directory, std::string_view name, const std::set<fs::path>& promised) {
  return claimUniqueName(directory, name, [&promised](const fs::path& candidate) {
    if (promised.contains(candidate)) return EEXIST;
    struct stat status {};
    if (::lstat(candidate.c_str(), &status) == 0) return EEXIST;
    return errno == ENOENT ? 0 : errno;
  });
}

void renameNoReplace(const fs::path& file, const fs::path& target) {
  if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) throwErrno("Could not move", target);
  // A file system without the flag: a hard link fails on an existing name just the same.
  if (::link(file.c_str(), target.c_str()) != 0) throwErrno("Could not move", target);
  if (::unlink(file.c_str()) != 0) {
    const int err = errno;
    ::unlink(target.c_str());
    errno = err;
    throwErrno("Could not move", file);
  }
}

void syncFiles(const std::vector<fs::path>& files) {
  std::vector<int> open;
  const auto fail = [&open](const fs::path& file) {
    const int err = errno;
    for (const int fd : open) ::close(fd);
    errno = err;
    throwErrno("Could not flush", file);
  };
  for (const fs::path& file : files) {
    const int fd = openRetrying(file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fail(file);
    open.push_back(fd);
    // Only starts the write-back; the fdatasync below still makes each file durable.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (::fdatasync(open[i]) != 0) fail(files[i]);
  }
  for (const int fd : open) ::close(fd);
}

void syncFolder(const fs::path& folder) {
  const int fd = openRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throwErrno("Could not flush", folder);
  // Some file systems cannot flush a folder (EINVAL); their renames are as durable as they get.
  if (::fsync(fd) != 0 && errno != EINVAL) closeAndThrow(fd, "Could not flush", folder);
  ::close(fd);
}

bool createPrivateFolder(const fs::path& folder) {
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) throwErrno("Could not create", folder);
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) throwErrno("Could not create", folder);
  if (!S_ISDIR(status.st_mode)) {
    errno = S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
    throwErrno("Could not create", folder);
  }
  return false;
}

bool isLink(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::symlink;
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
  // From the start, the open empties the file: two system calls fewer for every small file.
  fd_ = openRetrying(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (offset == 0 ? O_TRUNC : 0), 0644);
  if (fd_ < 0) fail();
  if (offset > 0 && (::ftruncate(fd_, offset) != 0 || ::lseek(fd_, offset, SEEK_SET) < 0)) fail();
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
  const int fd = openRetrying(file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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
