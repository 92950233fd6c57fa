#include "desktop/folder_listing.h"

#include "desktop/platform/windows/wide_text.h"

#include <windows.h>

namespace tolka::desktop {

namespace fs = std::filesystem;

namespace {

// FILETIME counts 100 ns steps since 1601-01-01; the system clock counts from 1970-01-01.
std::chrono::system_clock::time_point systemTimeOf(const FILETIME& time) {
  using Steps = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  constexpr std::int64_t stepsFrom1601To1970 = 116'444'736'000'000'000LL;
  const std::int64_t steps =
      (static_cast<std::int64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) - stepsFrom1601To1970;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(Steps(steps)));
}

}  // namespace

// Everything comes from what FindNextFileW reports, so a file costs no call of its own.
void listPlainFiles(const fs::path& folder, const PlainFileVisitor& visit) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Folders and symbolic links are left out; other reparse points (cloud placeholders) are files.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
    if (link) continue;
    const std::int64_t size = static_cast<std::int64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    visit(utf8(found.cFileName), size, systemTimeOf(found.ftLastWriteTime));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace tolka::desktop
