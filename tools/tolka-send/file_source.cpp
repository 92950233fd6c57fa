/*
 * Opens a file for sending and refuses to go on once it no longer matches the stamp it was
 * announced with. The constructor and checkUnchanged compare stamps, and read treats an early end
 * as a change. hashPrefix and read share the descriptor's position, so a read after hashPrefix
 * continues right behind the hashed bytes.
 */
#include "tools/tolka-send/file_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolka::send {

namespace {

[[noreturn]] void cannotRead(const SourceFile& file) {
  throw SourceError(file.path + ": " + std::strerror(errno));
}

[[noreturn]] void changed(const SourceFile& file) {
  throw SourceError(file.path + " changed while it was being sent; send it again");
}

}  // namespace

FileSource::FileSource(const SourceFile& file) : file_(file) {
  fd_ = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) cannotRead(file);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The destructor does not run for a constructor that throws, so the descriptor has to be closed
  // here.
  try {
    checkUnchanged();
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

FileSource::~FileSource() { ::close(fd_); }

FileStamp FileSource::stamp() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) cannotRead(file_);
  return stampOf(info);
}

void FileSource::checkUnchanged() const {
  if (stamp() != file_.stamp) changed(file_);
}

// buffer must not be empty, or the loop would not advance. With 10 bytes to hash and a buffer of
// 4, the reads ask for at most 4, 4 and 2 bytes.
void FileSource::hashPrefix(std::int64_t bytes, core::Sha256& hasher, std::vector<char>& buffer) {
  while (bytes > 0) {
    const std::size_t n = read(buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(bytes, buffer.size())));
    hasher.add(buffer.data(), n);
    bytes -= static_cast<std::int64_t>(n);
  }
}

std::size_t FileSource::read(char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cannotRead(file_);
    if (n == 0 && size > 0) changed(file_);  // shorter than announced
    return static_cast<std::size_t>(n);
  }
}

}  // namespace tolka::send
