// The thumbnail step on Windows: the shell's own thumbnail of the file.
#include "desktop/platform/windows/shell_thumbnail.h"
#include "desktop/ui/thumbnails.h"

#include <objbase.h>

#include <cstring>

namespace tolka::ui {

std::optional<QImage> platformThumbnail(const std::filesystem::path& file) {
  // Each request in its own apartment, as the shell's thumbnail handlers expect.
  const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  auto pixels = desktop::shellThumbnail(file);
  if (initialised) CoUninitialize();
  if (!pixels) return std::nullopt;
  // Blue, green, red, alpha in memory is Qt's ARGB32 on a little-endian machine.
  QImage image(pixels->width, pixels->height, QImage::Format_ARGB32);
  for (int row = 0; row < pixels->height; ++row) {
    std::memcpy(image.scanLine(row), pixels->bgra.data() + static_cast<std::size_t>(row) * pixels->width * 4,
                static_cast<std::size_t>(pixels->width) * 4);
  }
  return image;
}

}  // namespace tolka::ui
