// The thumbnail step on Linux: the freedesktop cache, else made here and stored back.
#include "desktop/ui/linux/freedesktop_thumbnails.h"
#include "desktop/ui/thumbnails.h"

namespace tolka::ui {

std::optional<QImage> platformThumbnail(const std::filesystem::path& file) {
  return freedesktopThumbnail(file, thumbnailCacheRoot());
}

}  // namespace tolka::ui
