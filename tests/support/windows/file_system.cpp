/*
 * Gives tests the Windows side of file handling: setting exact times, making links and awkward
 * names, and checking that a path is open to its owner alone. Functions returning an optional
 * string give the reason this system cannot do something, or nullopt otherwise, while unexpected
 * failures mostly throw with the Windows error. ownerOnly compares access entries with the SID
 * from currentUser, and relaxes its rules when the probe in accessListsAreKept finds that
 * protection is lost.
 */
#include "tests/support/file_system.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <iostream>

#include <memory>
#include <system_error>

namespace tolka::test {

namespace fs = std::filesystem;

namespace {

// Reads the last error itself, so call it straight after the failing call, before another Windows
// call can replace the code.
[[noreturn]] void throwLastError(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so that is the value with
    // nothing to close.
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The current user's SID, in a buffer of the token's own form.
std::unique_ptr<char[]> currentUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) throwLastError("Cannot read the user", {});
  const Handle owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The call above fails by design and only reports the size needed. The SID lies inside this
  // buffer, so callers must keep the buffer for as long as they use the SID.
  auto buffer = std::make_unique<char[]>(size);
  if (!::GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) throwLastError("Cannot read the user", {});
  return buffer;
}

// Wine gives a protected access list back unprotected, with SYSTEM added. Found once, by making a
// folder with one.
bool accessListsAreKept() {
  static const bool kept = [] {
    const fs::path probe = fs::temp_directory_path() / ("tolka-acl-probe-" + std::to_string(::GetCurrentProcessId()));
    const auto user = currentUser();
    LPWSTR sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid)) throwLastError("Cannot read the user", {});
    // P protects the list from inheritance; the one entry allows (A) full access (FA) to the user
    // and passes to files and folders within (OICI).
    const std::wstring text = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR wanted = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &wanted, nullptr)) {
      throwLastError("Cannot make an access list", probe);
    }
    const std::unique_ptr<void, decltype(&::LocalFree)> ownedWanted(wanted, &::LocalFree);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), wanted, FALSE};
    if (!::CreateDirectoryW(probe.c_str(), &attributes)) throwLastError("Cannot make a folder", probe);
    PSECURITY_DESCRIPTOR read = nullptr;
    // The result is tested only after the folder is removed, so a failed read leaves no probe
    // behind.
    const DWORD result = ::GetNamedSecurityInfoW(probe.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                 nullptr, nullptr, &read);
    ::RemoveDirectoryW(probe.c_str());
    if (result != ERROR_SUCCESS) throw fs::filesystem_error("Cannot read an access list", probe, std::error_code(static_cast<int>(result), std::system_category()));
    const std::unique_ptr<void, decltype(&::LocalFree)> ownedRead(read, &::LocalFree);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(read, &control, &revision);
    return (control & SE_DACL_PROTECTED) != 0;
  }();
  return kept;
}

bool isSystem(PSID sid) { return ::IsWellKnownSid(sid, WinLocalSystemSid); }

}  // namespace

// The C library's own call keeps whole seconds only; the handle's takes 100 ns steps.
void setModifiedTime(const fs::path& path, std::chrono::system_clock::time_point moment) {
  // Backup semantics are needed to open a folder, and the reparse flag opens a link itself, so its
  // own time changes and not its target's.
  const Handle file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) throwLastError("Cannot open to set the time", path);
  constexpr std::int64_t from1601 = 116444736000000000;  // 100 ns steps from 1601 to 1970
  // floor rounds towards the past even before 1970, where a plain cast would round towards zero.
  // One second into 1970 gives 10000000 steps, stored as 116444736010000000.
  const auto steps = std::chrono::floor<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(moment.time_since_epoch());
  const auto value = static_cast<std::uint64_t>(steps.count() + from1601);
  FILETIME written{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  if (!::SetFileTime(file.get(), nullptr, nullptr, &written)) throwLastError("Cannot set the time", path);
}

// Wine 8 answers CreateSymbolicLinkW with success and makes nothing, so the link is looked for
// afterwards.
std::optional<std::string> createSymlink(const fs::path& target, const fs::path& link, LinkTo kind) {
  // Windows records in the link whether it leads to a folder, so the flag must match the target's
  // kind.
  const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (kind == LinkTo::folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) {
    if (::GetLastError() == ERROR_PRIVILEGE_NOT_HELD) return "this user may not make symbolic links (Developer Mode is off)";
    throwLastError("Cannot make a link", link);
  }
  // GetFileAttributesW describes the link itself, so a link to a missing target passes too.
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return "CreateSymbolicLinkW reported success and made no link (as Wine 8 does)";
  }
  return std::nullopt;
}

testing::AssertionResult ownerOnly(const fs::path& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
    return testing::AssertionFailure() << path << ": its access list cannot be read";
  }
  const std::unique_ptr<void, decltype(&::LocalFree)> owned(descriptor, &::LocalFree);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  // Where lists come back unprotected, what is left to see is that none but the user and SYSTEM
  // are let in.
  const bool kept = accessListsAreKept();
  if (!kept) {
    std::cout << "Note: this system gives back no protected access list (as Wine does); " << path
              << " is checked for entries of the user and SYSTEM alone\n";
  }
  if (kept && !(control & SE_DACL_PROTECTED)) return testing::AssertionFailure() << path << " inherits its parent's access";
  // A null list lets everyone in and an empty one nobody; neither holds the owner's own entry.
  if (!list || list->AceCount == 0) return testing::AssertionFailure() << path << " has no access list of its own";
  const auto user = currentUser();
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    ::GetAce(list, i, &entry);
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // The SID begins in the SidStart field and runs on past the struct, so the field's address is
    // the SID's.
    const PSID entrySid = const_cast<DWORD*>(&allowed->SidStart);
    // The type is tested first, so a denial fails even for the user's own SID. SYSTEM's entry
    // passes only where protection is lost.
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || !(::EqualSid(entrySid, sid) || (!kept && isSystem(entrySid)))) {
      return testing::AssertionFailure() << path << ": entry " << i << " is not the current user's allowance";
    }
  }
  return testing::AssertionSuccess();
}

// U+D800 is a high surrogate, here with no low one after it, so the name has no valid UTF-8 form.
std::filesystem::path nameNotUnicode() { return L"caf\xD800.txt"; }

std::optional<std::string> createFileNamedNotUnicode(const fs::path& folder) {
  const fs::path file = folder / nameNotUnicode();
  // CREATE_NEW fails if the file is already there, so success means this call made it.
  const Handle made(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (made.get() != INVALID_HANDLE_VALUE) return std::nullopt;
  // NTFS takes any sequence of units; Wine must turn the name into UTF-8 for Linux, and cannot.
  if (::GetLastError() == ERROR_FILE_NOT_FOUND && fs::is_directory(folder)) {
    return "Wine cannot hold a name with an unpaired surrogate (CreateFileW answers ERROR_FILE_NOT_FOUND)";
  }
  throwLastError("Cannot make a file", file);
}

std::optional<std::string> longNamesPassForMissing(const fs::path& folder) {
  // NTFS allows 255 units in one name, so 300 is too long in any folder.
  const fs::path file = folder / std::wstring(300, L'x');
  if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
    return "a name of 300 units is answered with ERROR_FILE_NOT_FOUND, not as too long (as Wine 8 does)";
  }
  return std::nullopt;
}

}  // namespace tolka::test
