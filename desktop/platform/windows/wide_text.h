/*
 * Converts text in both directions by calling the Windows function twice, first to measure and
 * then to fill a string of that size.
 */
#pragma once
// UTF-8 text to and from the UTF-16 text of the Windows API.
#include <windows.h>

#include <string>
#include <string_view>

namespace tolka::desktop {

inline std::wstring wide(std::string_view utf8) {
  // The API treats a length of 0 as an error, so empty text returns early.
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(), size);
  return result;
}

inline std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  // With an explicit length no terminating null is counted, so the size fits the string exactly.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
  return result;
}

}  // namespace tolka::desktop
