#pragma once
// Window positions and sizes given at 96 DPI, scaled to a monitor's DPI.

namespace tolka::runner {

struct WindowGeometry {
  int x, y, width, height;
  bool operator==(const WindowGeometry&) const = default;
};

// Each value times dpi / 96, cut towards zero.
constexpr WindowGeometry scaledForDpi(WindowGeometry at96, unsigned dpi) {
  const double scale = dpi / 96.0;
  return {static_cast<int>(at96.x * scale), static_cast<int>(at96.y * scale), static_cast<int>(at96.width * scale),
          static_cast<int>(at96.height * scale)};
}

}  // namespace tolka::runner
