/*
 * Draws a QR code as lines of text. The library builds the module matrix, and the drawing loop
 * reads it through one lookup that also supplies the light border.
 */
#include "tools/tolka-receiver/qr_text.h"

#include <qrencode.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tolka::tools {

std::string qrTerminalText(std::string_view text) {
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(std::string(text).c_str(), 0, QR_ECLEVEL_L), QRcode_free);
  if (!code) throw std::runtime_error("Could not make a QR code of the invitation");
  const int quiet = 2;
  const int size = code->width + 2 * quiet;
  // Light modules are drawn, dark ones left blank: terminals are mostly dark.
  const auto light = [&](int x, int y) {
    x -= quiet;
    y -= quiet;
    if (x < 0 || y < 0 || x >= code->width || y >= code->width) return true;
    return (code->data[y * code->width + x] & 1) == 0;
  };
  std::string out;
  for (int y = 0; y < size; y += 2) {
    for (int x = 0; x < size; ++x) {
      const bool top = light(x, y);
      // The width of a QR code is odd, so the last row has no partner: 21 modules plus the border
      // make 25 rows and 13 lines.
      const bool bottom = y + 1 < size ? light(x, y + 1) : false;
      out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
    }
    out += '\n';
  }
  return out;
}

}  // namespace tolka::tools
