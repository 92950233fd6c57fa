#pragma once
// The process command line as the application receives it.
#include <string>
#include <string_view>
#include <vector>

namespace tolka::runner {

// One argument from UTF-16 to UTF-8, reading at most 32767 units of it; an argument that is not
// valid UTF-16 becomes empty.
std::string utf8Argument(const wchar_t* argument);

// Every argument after the program name, split as CommandLineToArgvW splits them.
std::vector<std::string> entryArguments(const wchar_t* commandLine);

// Whether the window starts hidden: "--hidden" anywhere in the command line.
bool startsHidden(std::wstring_view commandLine);

}  // namespace tolka::runner
