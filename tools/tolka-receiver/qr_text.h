#pragma once
#include <string>
#include <string_view>

namespace tolka::tools {

// The QR code of text drawn with half blocks, two modules a character cell, in explicit black on
// white with a quiet zone of two modules, so that it reads the same on light and dark terminals
// and a pairing code fits 80 × 24.
std::string qrTerminalText(std::string_view text);

}  // namespace tolka::tools
