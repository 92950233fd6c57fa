#include "core/safe_names.h"

#include <array>
#include <cstdint>

#include "core/text.h"

namespace tolka::core {

namespace {

constexpr std::size_t maxNameUnits = 200;
// The extension includes its dot, so at most 20 characters may follow the dot.
constexpr std::size_t maxExtensionUnits = 21;
// Linux file systems allow 255 bytes of UTF-8 in a name, where 200 CJK characters need 600; room
// is kept for the " (10000)" a unique name may add. Windows allows 255 UTF-16 units, which every
// name of at most 255 bytes fits, so one rule serves both and a name saved on one fits the other.
constexpr std::size_t maxNameBytes = 255 - 8;

// Windows drops trailing dots and spaces itself, which would change the name behind our back.
std::string_view withoutTrailingDotsAndSpaces(std::string_view name) {
  const std::size_t last = name.find_last_not_of(". ");
  return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

// The longest prefix of at most maxBytes bytes that does not split a character.
std::string_view utf8Prefix(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

bool isForbidden(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x1F || u == 0x7F) return true;
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
    default:
      return false;
  }
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) { return asciiUpper(a) == asciiUpper(b); }

// COM0, LPT0 and COM10 are not reserved. ASCII case folding suffices: no non-ASCII character
// upper-cases to one of these letters.
bool isReservedDeviceName(std::string_view name) {
  static constexpr std::array<std::string_view, 22> reserved = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  for (std::string_view r : reserved) {
    if (equalsIgnoringAsciiCase(name, r)) return true;
  }
  return false;
}

}  // namespace

NameParts splitExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 ||
      utf16Length(name.substr(dot)) > maxExtensionUnits) {
    return {std::string(name), {}};
  }
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string safeFileName(std::string_view name) {
  // Only the last path component, whichever separator the phone used.
  if (const std::size_t sep = name.find_last_of("/\\"); sep != std::string_view::npos) {
    name.remove_prefix(sep + 1);
  }
  std::string kept;
  kept.reserve(name.size());
  for (char c : name) {
    if (!isForbidden(c)) kept += c;
  }
  const std::string_view trimmed = withoutTrailingDotsAndSpaces(trimWhiteSpace(kept));
  if (trimmed.empty()) return "file";

  std::string result(trimmed);
  // Windows reserves the device names with any extension and with spaces before the dot.
  const std::string_view device =
      trimWhiteSpaceRight(std::string_view(result).substr(0, result.find('.')));
  if (isReservedDeviceName(device)) result.insert(0, "_");

  if (utf16Length(result) <= maxNameUnits && result.size() <= maxNameBytes) return result;
  // Cut the stem and keep the extension; utf16Prefix never leaves half a surrogate pair, so the
  // result may be one unit short of 200.
  const NameParts parts = splitExtension(result);
  std::string_view stem = utf16Prefix(parts.stem, maxNameUnits - utf16Length(parts.extension));
  stem = utf8Prefix(stem, maxNameBytes - parts.extension.size());
  // A cut without extension may end where a dot or space was.
  if (parts.extension.empty()) stem = withoutTrailingDotsAndSpaces(stem);
  return stem.empty() ? "file" : std::string(stem) + parts.extension;
}

}  // namespace tolka::core
