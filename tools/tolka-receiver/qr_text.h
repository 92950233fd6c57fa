#pragma once
#include <string>
#include <string_view>

namespace tolka::tools {

// The QR code of text drawn with block characters, two modules per character cell, dark on a
// light quiet zone so that phones can scan it from a dark terminal.
std::string qrTerminalText(std::string_view text);

}  // namespace tolka::tools
