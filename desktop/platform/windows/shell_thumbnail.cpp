/*
 * Gets a file's thumbnail from the shell as a bitmap and copies it into plain BGRA memory.
 * shellThumbnail() owns the bitmap and deletes it after bitmapPixels() has read it, so the
 * returned pixels depend on no Windows handle. A failure at any step gives no result.
 */
#include "desktop/platform/windows/shell_thumbnail.h"

#include <shobjidl.h>

#include <string>

namespace tolka::desktop {

namespace {

constexpr int thumbnailEdge = 256;

}  // namespace

std::optional<ThumbnailPixels> bitmapPixels(HBITMAP bitmap) {
  BITMAP description{};
  if (::GetObjectW(bitmap, sizeof(description), &description) != sizeof(description)) return std::nullopt;
  const int width = description.bmWidth;
  const int height = description.bmHeight;
  if (width <= 0 || height <= 0) return std::nullopt;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  // With 32 bits a pixel, rows need no padding, so the buffer is exactly width x height x 4 bytes:
  // 262144 for 256 x 256.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  ThumbnailPixels pixels{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  const HDC screen = ::GetDC(nullptr);
  const int lines = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.bgra.data(), &info, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  if (lines != height) return std::nullopt;
  // Bitmaps of formats without transparency come with every alpha byte 0.
  bool anyAlpha = false;
  // Alpha is the fourth byte of each pixel, so the scan starts at 3. A single nonzero value leaves
  // the bitmap's transparency as it is.
  for (std::size_t i = 3; i < pixels.bgra.size() && !anyAlpha; i += 4) anyAlpha = pixels.bgra[i] != 0;
  if (!anyAlpha) {
    for (std::size_t i = 3; i < pixels.bgra.size(); i += 4) pixels.bgra[i] = 255;
  }
  return pixels;
}

std::optional<ThumbnailPixels> shellThumbnail(const std::filesystem::path& file) {
  // The shell parses only backslashes as separators.
  const std::wstring path = std::filesystem::path(file).make_preferred().wstring();
  IShellItemImageFactory* factory = nullptr;
  if (FAILED(::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&factory)))) return std::nullopt;
  HBITMAP bitmap = nullptr;
  const HRESULT made =
      factory->GetImage(SIZE{thumbnailEdge, thumbnailEdge}, SIIGBF_BIGGERSIZEOK | SIIGBF_THUMBNAILONLY, &bitmap);
  // The factory is released before the result is tested, so that the early return does not leak
  // it.
  factory->Release();
  if (FAILED(made) || !bitmap) return std::nullopt;
  std::optional<ThumbnailPixels> pixels = bitmapPixels(bitmap);
  ::DeleteObject(bitmap);
  return pixels;
}

}  // namespace tolka::desktop
