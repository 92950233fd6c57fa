/*
 * Does file work with Windows calls, made to behave as on Linux in much that callers notice.
 * NativeFile holds one handle; open picks access and flags from a table, opens, then checks
 * through the handle what it got before it changes any content. Windows error codes go through
 * errorOf, so that an existing or missing file gives a portable code. Methods leave the error in
 * error_, while the functions in native report it directly. OwnerOnly supplies the access list for
 * what is created for, or restricted to, the current user.
 */
#include "core/native_file.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <utility>

namespace tolka::core {

namespace fs = std::filesystem;

namespace {

// Codes that callers compare become portable ones: pathInfo and removeFile test for a missing
// file, whether the name or a folder on the way is missing. Others keep their Windows number.
std::error_code errorOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::make_error_code(std::errc::file_exists);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_FILENAME_EXCED_RANGE: return std::make_error_code(std::errc::filename_too_long);
    default: return {static_cast<int>(code), std::system_category()};
  }
}

std::error_code lastError() { return errorOf(::GetLastError()); }

std::error_code linkRefused() { return std::make_error_code(std::errc::too_many_symbolic_link_levels); }

HANDLE handleOf(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

std::int64_t nanosecondsOf(FILETIME time) {
  // 100 ns steps since 1601.
  constexpr std::int64_t from1601To1970 = 116'444'736'000'000'000;
  // The count comes in two 32-bit halves. One second into 1970 is 116'444'736'010'000'000 ticks;
  // the difference of 10'000'000 times 100 gives 1'000'000'000 ns.
  const std::int64_t ticks = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - from1601To1970) * 100;
}

FileInfo infoOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, FILETIME written) {
  // Junctions are reparse points too, so they count as links; a link is never regular, whatever it
  // leads to.
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return {!link && !folder, link, (static_cast<std::int64_t>(sizeHigh) << 32) | sizeLow, nanosecondsOf(written)};
}

// The current user's SID as text, read once.
const std::wstring& userSid() {
  static const std::wstring sid = [] {
    std::wstring text;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return text;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<unsigned char[]>(size);
    LPWSTR converted = nullptr;
    if (::GetTokenInformation(token, TokenUser, buffer.get(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &converted)) {
      text = converted;
      ::LocalFree(converted);
    }
    ::CloseHandle(token);
    return text;
  }();
  return sid;
}

// A protected access list that lets the current user alone in (and what is made inside a folder
// inherits it): the counterpart of mode 0600 and 0700.
struct OwnerOnly {
  // Owned here and freed with LocalFree; attributes and the list from acl() point into it, so the
  // object must outlive the call that uses them.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  std::error_code error;

  OwnerOnly() {
    if (userSid().empty()) {
      error = lastError();
      return;
    }
    // D:P starts a list that takes nothing from the parent folder. Its one entry allows (A) the
    // user full file access (FA), and OICI passes it on to files and folders made inside.
    const std::wstring text = L"D:P(A;OICI;FA;;;" + userSid() + L")";
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      error = lastError();
      return;
    }
    attributes.lpSecurityDescriptor = descriptor;
  }
  ~OwnerOnly() {
    if (descriptor) ::LocalFree(descriptor);
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  PACL acl() const {
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
    return list;
  }
};

struct Disposition {
  DWORD access;
  DWORD creation;
  DWORD flags;
  // open refuses a link after looking at the handle, because the flag alone would just open the
  // link itself.
  bool refuseLinks;
};

Disposition dispositionOf(NativeFile::Open how) {
  using Open = NativeFile::Open;
  // The link itself is opened, so that it can be seen and refused.
  constexpr DWORD noFollow = FILE_FLAG_OPEN_REPARSE_POINT;
  // A folder opens for reading too, as with open(2): its details then tell it is no plain file,
  // where without the flag Windows refuses it as access denied.
  constexpr DWORD folderToo = FILE_FLAG_BACKUP_SEMANTICS;
  switch (how) {
    case Open::read: return {GENERIC_READ, OPEN_EXISTING, noFollow | folderToo, true};
    case Open::readFollowing: return {GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | folderToo, false};
    // FlushFileBuffers needs a handle that may write.
    case Open::toFlush: return {GENERIC_WRITE, OPEN_EXISTING, noFollow, true};
    case Open::createNew: return {GENERIC_WRITE, CREATE_NEW, noFollow, false};
    // These three open alike and leave old content alone; open cuts it or moves to its end only
    // after the link check.
    case Open::write:
    case Open::writeEmpty:
    case Open::append: return {GENERIC_WRITE, OPEN_ALWAYS, noFollow, true};
    // Writing takes in the right to set its time.
    case Open::record: return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, noFollow | folderToo, true};
  }
  return {GENERIC_READ, OPEN_EXISTING, noFollow, true};
}

}  // namespace

NativeFile NativeFile::open(const fs::path& path, Open how, FileAccess access) {
  const Disposition disposition = dispositionOf(how);
  // Built for each open, but its error counts only for ownerOnly. The list applies to a file
  // created by this call; an existing file keeps its own.
  const OwnerOnly owner;
  NativeFile file;
  if (access == FileAccess::ownerOnly && owner.error) {
    file.error_ = owner.error;
    return file;
  }
  // Others may read, rename and remove a file while it is open, as on Linux.
  const HANDLE handle = ::CreateFileW(path.c_str(), disposition.access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      access == FileAccess::ownerOnly ? const_cast<SECURITY_ATTRIBUTES*>(&owner.attributes) : nullptr,
                                      disposition.creation, FILE_ATTRIBUTE_NORMAL | disposition.flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    file.error_ = lastError();
    return file;
  }
  file.native_ = reinterpret_cast<std::intptr_t>(handle);
  const std::optional<FileInfo> info = file.info();
  if (!info) {
    file.close();
    return file;
  }
  if (disposition.refuseLinks && info->link) {
    file.close();
    file.error_ = linkRefused();
    return file;
  }
  if (how == Open::record && !info->regular) {
    file.close();
    file.error_ = std::make_error_code(std::errc::invalid_argument);
    return file;
  }
  // Emptying comes after the link check, so a refused file keeps its content. For append, a file
  // of 500 bytes is set to 500 again, which only puts the position at its end; later writes go on
  // from there, not from a new end as with O_APPEND.
  if ((how == Open::writeEmpty && !file.resizeAndSeek(0)) || (how == Open::append && !file.resizeAndSeek(info->size))) {
    file.close();
  }
  return file;
}

bool NativeFile::fail() {
  error_ = lastError();
  return false;
}

bool NativeFile::writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    // WriteFile counts in 32 bits, so an uncut size of 4 GiB would turn into 0. In steps of 1 GiB,
    // 2.5 GiB takes three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handleOf(native_), data, chunk, &written, nullptr)) return fail();
    data += written;
    size -= written;
  }
  return true;
}

std::optional<std::size_t> NativeFile::read(char* data, std::size_t size) {
  DWORD got = 0;
  if (!::ReadFile(handleOf(native_), data, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, nullptr)) {
    return fail(), std::nullopt;
  }
  return got;
}

// Unlike pread, ReadFile also moves the position of such a handle, so a read() after it goes on
// behind these bytes.
std::optional<std::size_t> NativeFile::readAt(char* data, std::size_t size, std::int64_t offset) {
  OVERLAPPED at{};
  // An offset of 5 GiB splits into OffsetHigh 1 and Offset 0x40000000.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(handleOf(native_), data, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, &at)) {
    // With an offset given, the end of the file is reported as an error; 0 bytes is what pread
    // would return.
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    return fail(), std::nullopt;
  }
  return got;
}

bool NativeFile::resizeAndSeek(std::int64_t size) {
  LARGE_INTEGER position{};
  position.QuadPart = size;
  // SetEndOfFile cuts or extends the file at the position, so the move must come first; it also
  // leaves the position at the new end.
  return (::SetFilePointerEx(handleOf(native_), position, nullptr, FILE_BEGIN) && ::SetEndOfFile(handleOf(native_))) ||
         fail();
}

std::optional<FileInfo> NativeFile::info() {
  BY_HANDLE_FILE_INFORMATION details{};
  if (!::GetFileInformationByHandle(handleOf(native_), &details)) return fail(), std::nullopt;
  FileInfo info = infoOf(details.dwFileAttributes, details.nFileSizeHigh, details.nFileSizeLow, details.ftLastWriteTime);
  // A pipe or a device is no plain file.
  info.regular = info.regular && ::GetFileType(handleOf(native_)) == FILE_TYPE_DISK;
  return info;
}

bool NativeFile::flush() { return ::FlushFileBuffers(handleOf(native_)) || fail(); }

// Windows has no call that starts a write-back without waiting for it.
void NativeFile::startFlush() {}

bool NativeFile::touch() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return ::SetFileTime(handleOf(native_), nullptr, nullptr, &now) || fail();
}

bool NativeFile::lockExclusive() {
  OVERLAPPED whole{};
  // The length of 2^64 - 1 from offset 0 ends with byte 2^64 - 2, the one tryLockExclusive takes,
  // so the two kinds of lock exclude each other. This one waits, and keeps other handles from
  // reading the content while held.
  return ::LockFileEx(handleOf(native_), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) || fail();
}

bool NativeFile::tryLockExclusive() {
  // Windows keeps others from reading locked bytes, so the lock covers one byte far past any
  // content: what the holder wrote stays readable.
  OVERLAPPED farEnd{};
  farEnd.Offset = MAXDWORD - 1;
  farEnd.OffsetHigh = MAXDWORD;
  if (::LockFileEx(handleOf(native_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &farEnd)) return true;
  const DWORD code = ::GetLastError();
  error_ = code == ERROR_LOCK_VIOLATION ? std::make_error_code(std::errc::resource_unavailable_try_again) : errorOf(code);
  return false;
}

bool NativeFile::close() {
  if (native_ == closed) return true;
  return ::CloseHandle(handleOf(std::exchange(native_, closed))) || fail();
}

namespace native {

// No value with a clear error means that nothing is there; with an error the question stays open.
// A link leading nowhere is missing when followed, and reported as a link otherwise.
std::optional<FileInfo> pathInfo(const fs::path& path, bool followLinks, std::error_code& error) {
  error.clear();
  if (followLinks) {
    // Attributes only, through links; a folder needs backup semantics to be opened at all.
    const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (const std::error_code failed = lastError(); failed != std::errc::no_such_file_or_directory) error = failed;
      return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION details{};
    const bool known = ::GetFileInformationByHandle(handle, &details);
    // Read here, before GetFileType and CloseHandle can replace the last error.
    if (!known) error = lastError();
    const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    FileInfo info = infoOf(details.dwFileAttributes, details.nFileSizeHigh, details.nFileSizeLow, details.ftLastWriteTime);
    info.regular = info.regular && disk;
    return info;
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    if (const std::error_code failed = lastError(); failed != std::errc::no_such_file_or_directory) error = failed;
    return std::nullopt;
  }
  return infoOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
}

std::error_code removeFile(const fs::path& path) {
  if (::DeleteFileW(path.c_str())) return {};
  const std::error_code error = lastError();
  return error == std::errc::no_such_file_or_directory ? std::error_code() : error;
}

std::error_code replaceFile(const fs::path& file, const fs::path& target) {
  // Write-through returns only once the move is on the disk. Without MOVEFILE_COPY_ALLOWED, a
  // target on another volume fails instead of being copied.
  return ::MoveFileExW(file.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? std::error_code()
             : lastError();
}

std::error_code moveNoReplace(const fs::path& file, const fs::path& target) {
  // Without MOVEFILE_REPLACE_EXISTING a taken name fails, and errorOf turns that into file_exists.
  return ::MoveFileExW(file.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) ? std::error_code() : lastError();
}

std::error_code flushFolder(const fs::path& folder) {
  // NTFS flushes a folder through a handle that may write; FAT and Wine's folders refuse it, and
  // there the write-through moves are as durable as it gets.
  const HANDLE handle = ::CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const std::error_code error = lastError();
    // The number alone would not do, since codes translated by errorOf are in the generic
    // category, which numbers its errors differently.
    return error.value() == ERROR_ACCESS_DENIED && error.category() == std::system_category() ? std::error_code()
                                                                                               : error;
  }
  std::error_code error;
  if (!::FlushFileBuffers(handle)) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_ACCESS_DENIED && code != ERROR_INVALID_FUNCTION && code != ERROR_INVALID_PARAMETER) {
      error = errorOf(code);
    }
  }
  ::CloseHandle(handle);
  return error;
}

std::error_code createFolder(const fs::path& folder, FileAccess access) {
  const OwnerOnly owner;
  if (access == FileAccess::ownerOnly && owner.error) return owner.error;
  SECURITY_ATTRIBUTES* attributes =
      access == FileAccess::ownerOnly ? const_cast<SECURITY_ATTRIBUTES*>(&owner.attributes) : nullptr;
  // The list is in place from the moment the folder exists, so there is no time in which others
  // could enter. An existing folder is a failure, file_exists.
  return ::CreateDirectoryW(folder.c_str(), attributes) ? std::error_code() : lastError();
}

std::error_code restrictToOwner(const fs::path& path) {
  const OwnerOnly owner;
  if (owner.error) return owner.error;
  // The protected flag drops the entries inherited from the parent folder; without it they would
  // go on letting others in. Owner and group stay as they are.
  const DWORD result = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, owner.acl(), nullptr);
  return result == ERROR_SUCCESS ? std::error_code() : errorOf(result);
}

}  // namespace native

}  // namespace tolka::core
