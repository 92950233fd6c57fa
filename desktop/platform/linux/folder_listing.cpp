#include "desktop/folder_listing.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace tolka::desktop {

void listPlainFiles(const std::filesystem::path& folder, const PlainFileVisitor& visit) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  const int fd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) return;  // the end, or a read error that ends the listing
    // The entry's type is usually known without a stat call.
    if (entry->d_type == DT_DIR || entry->d_type == DT_LNK) continue;
    struct stat status {};
    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    visit(entry->d_name, static_cast<std::int64_t>(status.st_size), modified);
  }
}

}  // namespace tolka::desktop
