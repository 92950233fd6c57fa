#include "desktop/folder_listing.h"

#include <system_error>

namespace tolka::desktop {

namespace fs = std::filesystem;

// The directory iterator keeps what FindNextFileW reports, so size and time cost no extra call.
void listPlainFiles(const fs::path& folder, const PlainFileVisitor& visit) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code entryError;
    if (!fs::is_regular_file(entry.symlink_status(entryError)) || entryError) continue;
    const std::uintmax_t size = entry.file_size(entryError);
    if (entryError) continue;
    const fs::file_time_type modified = entry.last_write_time(entryError);
    if (entryError) continue;
    const std::u8string name = entry.path().filename().u8string();
    visit(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), static_cast<std::int64_t>(size),
          std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(modified)));
  }
}

}  // namespace tolka::desktop
