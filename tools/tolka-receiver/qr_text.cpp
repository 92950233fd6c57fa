#include "tools/tolka-receiver/qr_text.h"

#include <qrencode.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tolka::tools {

namespace {

// Black characters on a white background, whatever colours the terminal has.
constexpr std::string_view blackOnWhite = "\x1b[30;47m";
constexpr std::string_view plain = "\x1b[0m";
constexpr int quietZone = 2;

}  // namespace

std::string qrTerminalText(std::string_view text) {
  // Mixed modes: the digits and dots of the address take fewer bits than bytes would, which
  // keeps the code a version smaller.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(std::string(text).c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
  if (!code) throw std::runtime_error("Could not make a QR code of the invitation");
  const int size = code->width + 2 * quietZone;
  const auto dark = [&](int x, int y) {
    x -= quietZone;
    y -= quietZone;
    if (x < 0 || y < 0 || x >= code->width || y >= code->width) return false;
    return (code->data[y * code->width + x] & 1) != 0;
  };
  std::string out;
  for (int y = 0; y < size; y += 2) {
    out += blackOnWhite;
    for (int x = 0; x < size; ++x) {
      const bool top = dark(x, y);
      const bool bottom = dark(x, y + 1);
      out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
    }
    // Reset before the line ends, so the colour does not fill the rest of the row.
    out += plain;
    out += '\n';
  }
  return out;
}

}  // namespace tolka::tools
