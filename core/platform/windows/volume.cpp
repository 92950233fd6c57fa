#include "core/files.h"

#include <windows.h>

#include <cerrno>
#include <system_error>

namespace tolka::core {

namespace fs = std::filesystem;

// The attribute itself rather than running "attrib +h": same effect, no process to wait for. As
// with attrib's exit code, a folder that cannot be hidden is left as it is.
void hideOnWindows(const fs::path& directory) {
  const DWORD attributes = ::GetFileAttributesW(directory.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(directory.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

std::optional<std::uint64_t> diskFreeBytes(const fs::path& path) noexcept {
  using GetDiskFreeSpaceExFunction = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  // Looked up at run time: when kernel32 cannot give it, callers skip their free-space check.
  const HMODULE kernel32 = ::LoadLibraryW(L"kernel32.dll");
  if (!kernel32) return std::nullopt;
  std::optional<std::uint64_t> free;
  const FARPROC found = ::GetProcAddress(kernel32, "GetDiskFreeSpaceExW");
  const auto function = reinterpret_cast<GetDiskFreeSpaceExFunction>(reinterpret_cast<void (*)()>(found));
  ULARGE_INTEGER available{};
  if (function && function(path.c_str(), &available, nullptr, nullptr)) free = available.QuadPart;
  ::FreeLibrary(kernel32);
  return free;
}

// Windows reports 112 or 39; the C and C++ libraries' own file functions report ENOSPC.
bool isDiskFull(const std::error_code& error) {
  if (error.category() == std::generic_category()) return error.value() == ENOSPC;
  return error.category() == std::system_category() &&
         (error.value() == ERROR_DISK_FULL || error.value() == ERROR_HANDLE_DISK_FULL);
}

}  // namespace tolka::core
