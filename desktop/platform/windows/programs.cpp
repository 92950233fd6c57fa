/*
 * Starts programs by joining their arguments into the single command line that Windows passes on.
 * Each argument is quoted as needed, the program name goes first, and CreateProcessW receives the
 * result. Opening Explorer is built on the same path.
 */
#include "desktop/platform/windows/programs.h"

#include <windows.h>

#include <system_error>

namespace tolka::desktop {

namespace {

// The quoting rule of CommandLineToArgvW: backslashes are literal unless they precede a quote.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
  // An empty argument needs quotes too, or it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  // Backslashes are counted until the next character shows their meaning. One before a quote
  // becomes three and then the quote; one at the end becomes two, so that the closing quote still
  // closes.
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote itself escaped.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');  // before the closing quote
  line += L'"';
}

}  // namespace

std::wstring commandLineOf(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) {
    if (!line.empty()) line += L' ';
    appendQuoted(line, argument);
  }
  return line;
}

void runProgram(const std::wstring& program, const std::vector<std::wstring>& arguments, bool wait) {
  std::vector<std::wstring> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring line = commandLineOf(all);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "Could not start a program");
  }
  if (wait) ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

void revealInFileManager(const std::filesystem::path& path, bool select) {
  const std::wstring target = std::filesystem::path(path).make_preferred().wstring();
  // "/select," is an argument of its own so that a path with spaces is quoted without the switch.
  runProgram(L"explorer", select ? std::vector<std::wstring>{L"/select,", target} : std::vector<std::wstring>{target},
             true);
}

}  // namespace tolka::desktop
