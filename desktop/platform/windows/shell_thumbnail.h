#pragma once
// A file's thumbnail as the Windows shell makes it (the same one Explorer shows).
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tolka::desktop {

// width x height pixels, rows top to bottom, each pixel blue, green, red, alpha.
struct ThumbnailPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// The shell's thumbnail of about 256 x 256 (possibly larger), never the file type's icon; none
// when the shell has no thumbnail for the file or any call fails. The calling thread must have
// initialised COM.
std::optional<ThumbnailPixels> shellThumbnail(const std::filesystem::path& file);

// The pixels of a bitmap, top row first; a bitmap without any alpha is made opaque.
std::optional<ThumbnailPixels> bitmapPixels(HBITMAP bitmap);

}  // namespace tolka::desktop
