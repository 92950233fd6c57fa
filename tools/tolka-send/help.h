#pragma once
// The manual of tolka-send, shown by --help.
#include <string_view>

namespace tolka::send {

// The manual page of a command, or of the whole program for an empty or unknown name.
std::string_view helpText(std::string_view command);

// Two lines for a wrong command line.
std::string_view usageText();

}  // namespace tolka::send
