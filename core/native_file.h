#pragma once
// Files through the system's own calls (a descriptor; on Windows a handle opened by a wide path),
// for what the standard streams cannot do: refuse links, create exclusively, flush to the disk,
// restrict access to the owner, read at an offset. Failures are error codes: errno, or Windows'
// own code, with "taken" and "missing" always as std::errc::file_exists and
// std::errc::no_such_file_or_directory so that callers test them one way.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tolka::core {

enum class FileAccess { normal, ownerOnly };

// What the system tells of a file.
struct FileInfo {
  bool regular = false;  // a plain file: no folder, link, pipe or device
  bool link = false;     // a symbolic link or another reparse point (only when not followed)
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // since 1970, at the system's full precision
};

class NativeFile {
 public:
  enum class Open {
    read,           // an existing file; a link at the path is refused
    readFollowing,  // an existing file, through links, read mostly in order; never waits on a pipe
    toFlush,        // an existing file, only to flush it; a link is refused
    createNew,      // a new file; fails as taken when anything is at the path
    // Created when missing, kept otherwise. A link is refused, anything else that is no plain file
    // (a pipe) too, as invalid_argument, and without waiting on it.
    write,
    writeEmpty,     // as write, and emptied
    append,         // created when missing, written at its end; a link is refused, a pipe never waited on
    // One of our records, read and rewritten in place: an existing plain file. A link is refused
    // (too_many_symbolic_link_levels), anything else that is no plain file (a pipe, a folder, a
    // device) too, as invalid_argument, and without waiting on it.
    record,
  };

  // A failed open gives a closed file whose error() tells why.
  static NativeFile open(const std::filesystem::path& path, Open how, FileAccess access = FileAccess::normal);

  NativeFile() = default;
  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  ~NativeFile();

  bool isOpen() const { return native_ != closed; }
  // The reason of the last failure.
  const std::error_code& error() const { return error_; }

  bool writeAll(const char* data, std::size_t size);
  // Up to size bytes, 0 at the end; none on failure.
  std::optional<std::size_t> read(char* data, std::size_t size);
  std::optional<std::size_t> readAt(char* data, std::size_t size, std::int64_t offset);
  // Cuts or extends the file to size and writes on from there.
  bool resizeAndSeek(std::int64_t size);
  std::optional<FileInfo> info();
  // The data and what reading it back needs (the size) on the disk.
  bool flush();
  // Starts writing the data back without waiting, where the system has a call for it.
  void startFlush();
  // Sets the modified time to now.
  bool touch();
  // Waits for a lock on the whole file that others taking it wait for; held until closed.
  bool lockExclusive();
  // The same lock without waiting: false, with std::errc::resource_unavailable_try_again, while
  // another holds it. The file's bytes stay readable to others on every system.
  bool tryLockExclusive();
  bool close();

 private:
  static constexpr std::intptr_t closed = -1;
  explicit NativeFile(std::intptr_t native) : native_(native) {}
  bool fail();

  std::intptr_t native_ = closed;  // a descriptor, or a HANDLE
  std::error_code error_;
};

// The same system calls on paths.
namespace native {

// The details of path; following links or not. none when nothing is there, error set otherwise.
std::optional<FileInfo> pathInfo(const std::filesystem::path& path, bool followLinks, std::error_code& error);
// Removes a file (a link itself, not its target); nothing there counts as removed.
std::error_code removeFile(const std::filesystem::path& path);
// Renames file over target, flushed through on systems that can be asked to.
std::error_code replaceFile(const std::filesystem::path& file, const std::filesystem::path& target);
// Renames file to target unless something is there (taken).
std::error_code moveNoReplace(const std::filesystem::path& file, const std::filesystem::path& target);
// Flushes a folder's entries; a file system that cannot flush folders counts as done.
std::error_code flushFolder(const std::filesystem::path& folder);
// Creates one folder (its parent must exist); taken when something is there.
std::error_code createFolder(const std::filesystem::path& folder, FileAccess access);
// Makes a file or folder readable by its owner alone.
std::error_code restrictToOwner(const std::filesystem::path& path);

}  // namespace native

}  // namespace tolka::core
