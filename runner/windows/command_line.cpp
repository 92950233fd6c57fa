#include "runner/windows/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace tolka::runner {

namespace {

constexpr std::size_t maxArgumentUnits = 32767;

}  // namespace

std::string utf8Argument(const wchar_t* argument) {
  const int units = static_cast<int>(::wcsnlen(argument, maxArgumentUnits));
  if (units == 0) return {};
  // Unpaired surrogates fail the conversion instead of turning into replacement characters.
  const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument, units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument, units, text.data(), size, nullptr, nullptr);
  return text;
}

std::vector<std::string> entryArguments(const wchar_t* commandLine) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(commandLine, &count);
  if (!split) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8Argument(split[i]));
  ::LocalFree(split);
  return arguments;
}

// A plain substring test, so "--hidden" inside another argument counts too.
bool startsHidden(std::wstring_view commandLine) { return commandLine.find(L"--hidden") != std::wstring_view::npos; }

}  // namespace tolka::runner
