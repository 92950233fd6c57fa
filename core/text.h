#pragma once
// Text helpers. Text is held as UTF-8, but names and ids are measured and cut in UTF-16 code
// units, the unit phones and the file system count in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolka::core {

// Number of UTF-16 code units of a valid UTF-8 text.
std::size_t utf16Length(std::string_view utf8);

// The longest prefix of at most maxUnits UTF-16 code units that does not split a character.
// A character outside the Basic Multilingual Plane that would be cut in half is dropped whole,
// so the result can be one unit shorter than maxUnits.
std::string_view utf16Prefix(std::string_view utf8, std::size_t maxUnits);

// Unicode White_Space plus U+FEFF.
bool isWhiteSpace(char32_t c);

// The text with white space (as above) removed at both ends, or only at the right end.
std::string_view trimWhiteSpace(std::string_view utf8);
std::string_view trimWhiteSpaceRight(std::string_view utf8);

// Decodes the code point starting at utf8[pos] and advances pos past it. Invalid bytes decode as
// themselves one at a time (callers only pass text that has already been validated).
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& text, char32_t c);

// A–Z and a–z changed, every other byte kept (for ASCII keywords, extensions and hex digits).
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// The simple case fold of a code point: both cases of a letter give the same value.
char32_t foldCase(char32_t c);
// Equal code point by code point once case is folded, the way Windows compares paths ignoring
// case: "C:\USERS\ÅSA" equals "c:\users\åsa".
bool equalIgnoringCase(std::string_view a, std::string_view b);

// The text with every character that could move a terminal's cursor, recolour it or reorder
// what follows (control characters, DEL, C1 controls, bidirectional overrides and isolates,
// invalid bytes) written out visibly as \x1B or \u202E, so what a phone sends prints as text.
std::string printable(std::string_view utf8);

// A whole text of ASCII digits with an optional leading "-"; none for anything else, including
// the empty text and values beyond 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text);

// Strict UTF-8 validation (no overlongs, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

}  // namespace tolka::core
