/*
 * Does file work on Linux with plain system calls. NativeFile holds one descriptor, which open
 * obtains with flags chosen for the purpose and the other methods use until close gives it up. A
 * method that can report failure keeps the errno in error_ and returns false or no value. The
 * functions in native take paths instead and hand the error back directly. For a durable
 * replacement, flush the new file, then call replaceFile, then flushFolder.
 */
#include "core/native_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tolka::core {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

int flagsOf(NativeFile::Open how) {
  using Open = NativeFile::Open;
  // A pipe put in a written file's place must not hold up the writer; open checks what it got.
  constexpr int writing = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK;
  switch (how) {
    case Open::read: return O_RDONLY | O_NOFOLLOW;
    // A pipe put in a file's place must not hold up the reader.
    case Open::readFollowing: return O_RDONLY | O_NONBLOCK;
    // fdatasync needs no write access.
    case Open::toFlush: return O_RDONLY | O_NOFOLLOW;
    case Open::createNew: return O_WRONLY | O_CREAT | O_EXCL;
    case Open::write: return writing;
    case Open::writeEmpty: return writing | O_TRUNC;
    // The caller checks what it opened.
    case Open::append: return writing | O_APPEND;
    case Open::record: return O_RDWR | O_NOFOLLOW | O_NONBLOCK;
  }
  return O_RDONLY;
}

// The time is in nanoseconds since 1970: 1.5 s before it is tv_sec -2 and tv_nsec 500'000'000,
// which gives -1'500'000'000.
FileInfo infoOf(const struct stat& st) {
  // tv_nsec is never negative, so this counts times before 1970 right too.
  return {S_ISREG(st.st_mode), S_ISLNK(st.st_mode), static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// errno is looked at only after a negative result, because a success leaves an old value there.
template <class Call>
auto retrying(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

NativeFile NativeFile::open(const fs::path& path, Open how, FileAccess access) {
  const mode_t mode = access == FileAccess::ownerOnly ? 0600 : 0644;
  const int fd = retrying([&] { return ::open(path.c_str(), flagsOf(how) | O_CLOEXEC, mode); });
  NativeFile file(fd);
  if (fd < 0) {
    file.error_ = lastError();
  } else if (how == Open::readFollowing) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  } else if (how == Open::record || how == Open::write || how == Open::writeEmpty) {
    // O_NONBLOCK lets a pipe open, so the type is checked on the open descriptor, where a swap of
    // the path can no longer change the answer.
    const std::optional<FileInfo> info = file.info();
    if (!info || !info->regular) {
      file.close();
      if (info) file.error_ = std::make_error_code(std::errc::invalid_argument);
    }
  }
  return file;
}

// Must follow the failed call directly, before anything else changes errno. The false result lets
// callers write it after || or before a comma.
bool NativeFile::fail() {
  error_ = lastError();
  return false;
}

bool NativeFile::writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    // write may take less than asked: of 10 bytes it may take 4, and the loop goes on with the
    // other 6. After a failure, the part already written stays.
    const ssize_t n = retrying([&] { return ::write(static_cast<int>(native_), data, size); });
    if (n < 0) return fail();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::size_t> NativeFile::read(char* data, std::size_t size) {
  const ssize_t n = retrying([&] { return ::read(static_cast<int>(native_), data, size); });
  if (n < 0) return fail(), std::nullopt;
  return static_cast<std::size_t>(n);
}

std::optional<std::size_t> NativeFile::readAt(char* data, std::size_t size, std::int64_t offset) {
  const ssize_t n = retrying([&] { return ::pread(static_cast<int>(native_), data, size, offset); });
  if (n < 0) return fail(), std::nullopt;
  return static_cast<std::size_t>(n);
}

bool NativeFile::resizeAndSeek(std::int64_t size) {
  const int fd = static_cast<int>(native_);
  // ftruncate does not move the position. After a cut from 100 bytes to 40 with the position still
  // at 100, the next write would leave zeros from 40 to 99.
  return (::ftruncate(fd, size) == 0 && ::lseek(fd, size, SEEK_SET) >= 0) || fail();
}

std::optional<FileInfo> NativeFile::info() {
  struct stat st {};
  if (::fstat(static_cast<int>(native_), &st) != 0) return fail(), std::nullopt;
  return infoOf(st);
}

bool NativeFile::flush() { return ::fdatasync(static_cast<int>(native_)) == 0 || fail(); }

void NativeFile::startFlush() {
  // Only a hint: the flush() that follows still makes the data durable.
  ::sync_file_range(static_cast<int>(native_), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool NativeFile::touch() { return ::futimens(static_cast<int>(native_), nullptr) == 0 || fail(); }

bool NativeFile::lockExclusive() {
  return retrying([&] { return ::flock(static_cast<int>(native_), LOCK_EX); }) == 0 || fail();
}

bool NativeFile::tryLockExclusive() {
  if (::flock(static_cast<int>(native_), LOCK_EX | LOCK_NB) == 0) return true;
  // Some systems say EAGAIN, others EWOULDBLOCK; callers test one code.
  error_ = errno == EWOULDBLOCK ? std::make_error_code(std::errc::resource_unavailable_try_again) : lastError();
  return false;
}

// The field is marked closed before the system call, so a second close does nothing and cannot hit
// a descriptor number that was handed out again.
bool NativeFile::close() {
  if (native_ == closed) return true;
  return ::close(static_cast<int>(std::exchange(native_, closed))) == 0 || fail();
}

namespace native {

// No value and no error means that nothing is there, also when a part of the path is a file
// instead of a folder. A link leading nowhere is missing only when followed.
std::optional<FileInfo> pathInfo(const fs::path& path, bool followLinks, std::error_code& error) {
  struct stat st {};
  error.clear();
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0) return infoOf(st);
  if (errno != ENOENT && errno != ENOTDIR) error = lastError();
  return std::nullopt;
}

std::error_code removeFile(const fs::path& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT ? std::error_code() : lastError();
}

std::error_code replaceFile(const fs::path& file, const fs::path& target) {
  return ::rename(file.c_str(), target.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code moveNoReplace(const fs::path& file, const fs::path& target) {
  if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return lastError();
  // A file system without the flag: a hard link fails on an existing name just the same.
  if (::link(file.c_str(), target.c_str()) != 0) return lastError();
  if (::unlink(file.c_str()) != 0) {
    // Read before the next unlink, which can change errno. That unlink takes the new name back, so
    // that a failed move does not leave the file under two names.
    const std::error_code error = lastError();
    ::unlink(target.c_str());
    return error;
  }
  return {};
}

std::error_code flushFolder(const fs::path& folder) {
  const int fd = retrying([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return lastError();
  // Some file systems cannot flush a folder (EINVAL); their renames are as durable as they get.
  std::error_code error;
  if (::fsync(fd) != 0 && errno != EINVAL) error = lastError();
  ::close(fd);
  return error;
}

std::error_code createFolder(const fs::path& folder, FileAccess access) {
  return ::mkdir(folder.c_str(), access == FileAccess::ownerOnly ? 0700 : 0755) == 0 ? std::error_code()
                                                                                        : lastError();
}

std::error_code restrictToOwner(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return lastError();
  // A folder needs the execute bit to be entered, hence 0700; links are followed.
  return ::chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0700 : 0600) == 0 ? std::error_code() : lastError();
}

}  // namespace native

}  // namespace tolka::core
