#pragma once
// The manual of tolka-send, shown by --help and made into its manual page at build time: each
// page is sections headed at the margin, text indented by four, and the items of a list (an
// option, an exit code) indented by four with their text by eight.
#include <span>
#include <string_view>

namespace tolka::send {

// The commands with a page of their own, in the order of the overview.
std::span<const std::string_view> commandsWithPages();

// The manual page of a command, or of the whole program for an empty or unknown name.
std::string_view helpText(std::string_view command);

// Two lines for a wrong command line.
std::string_view usageText();

}  // namespace tolka::send
