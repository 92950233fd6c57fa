/*
 * Walks UTF-8 text one code point at a time and builds measuring, cutting, trimming, caseless
 * comparison and escaping on one shared decoder. That decoder moves the caller's position forward
 * by at least one byte, so the loops around it end on any input. It does not check continuation
 * bytes, which is why validation decodes separately and strictly. The functions that return a
 * string_view point into the caller's text, which must outlive the result.
 */
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>

namespace tolka::core {

// The lead byte is read unchecked, so pos must be below s.size() on entry.
char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  // A sequence that would run past the end is taken as a single byte, which keeps s[pos + i] below
  // in range: with three bytes left of a four-byte form, pos + 3 equals the size.
  if (extra == 0 || pos + extra >= s.size()) {
    ++pos;
    return b0;
  }
  // The mask keeps the lead byte's payload bits, and each following byte adds six more: E2 82 AC
  // gives 0x2, then 0x82, then 0x20AC.
  char32_t c = b0 & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  pos += extra + 1;
  return c;
}

std::size_t utf16Length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < s.size();) units += nextCodePoint(s, pos) > 0xFFFF ? 2 : 1;
  return units;
}

std::string_view utf16Prefix(std::string_view s, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    const std::size_t width = nextCodePoint(s, next) > 0xFFFF ? 2 : 1;
    // For "a" followed by U+1F600 and a limit of 2, the second character would make 3 units, so
    // only "a" is returned.
    if (units + width > maxUnits) break;
    units += width;
    pos = next;
  }
  return s.substr(0, pos);
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string_view trimWhiteSpaceRight(std::string_view s) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    // Scanning forward avoids having to find character starts from the back. White space between
    // words is kept because a later visible character moves end past it; text of white space alone
    // gives an empty view.
    if (!isWhiteSpace(nextCodePoint(s, pos))) end = pos;
  }
  return s.substr(0, end);
}

std::string_view trimWhiteSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!isWhiteSpace(nextCodePoint(s, next))) break;
    begin = next;
  }
  return trimWhiteSpaceRight(s.substr(begin));
}

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    int extra;
    char32_t min;
    // C0 and C1 could only begin overlong forms, and F5 upwards would exceed U+10FFFF, so neither
    // range is accepted as a lead byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3, min = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    char32_t c = b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below the three-byte
    // minimum, and ED A0 80 decodes to the surrogate 0xD800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Does no range check of its own. As an example, 0xE5 takes the two-byte branch and becomes C3 A5.
void appendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string asciiLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string asciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that does not fit, so end must reach the end of the text:
  // "12a" is refused here, and overflow shows up in ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

std::string escaped(char32_t c, const char* prefix, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, static_cast<unsigned>(c));
  return text;
}

struct Fold {
  char32_t from;
  char32_t to;
};

// The entries must be in ascending order of from, because foldCase searches them by bisection.
constexpr Fold caseFolds[] = {
#include "core/case_fold_table.inc"
};

}  // namespace

char32_t foldCase(char32_t c) {
  const auto it = std::lower_bound(std::begin(caseFolds), std::end(caseFolds), c,
                                   [](const Fold& fold, char32_t value) { return fold.from < value; });
  // The search gives the first entry not below c, which may belong to a larger code point; without
  // an exact match c folds to itself.
  return it != std::end(caseFolds) && it->from == c ? it->to : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Each text has its own position, since the two cases of a letter can differ in byte length.
    if (foldCase(nextCodePoint(a, i)) != foldCase(nextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

std::string printable(std::string_view utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    const char32_t c = nextCodePoint(utf8, pos);
    // The decoded value cannot tell a stray byte 9B from a proper U+009B, so the bytes just
    // consumed are validated themselves.
    const bool valid = isValidUtf8(utf8.substr(start, pos - start));
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool reorders = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
                          c == 0x200F || c == 0x061C;
    if (!valid) {
      // One byte at a time, so a good character after a bad byte still shows.
      shown += escaped(static_cast<unsigned char>(utf8[start]), "\\x", 2);
      pos = start + 1;
    } else if (control) {
      shown += escaped(c, "\\x", 2);
    } else if (reorders) {
      shown += escaped(c, "\\u", 4);
    } else {
      shown.append(utf8, start, pos - start);
    }
  }
  return shown;
}

}  // namespace tolka::core
