#pragma once
// Paths compared as Windows compares file names.
#include <string_view>

namespace tolka::desktop {

// Equal ignoring case, by Windows' own ordinal case folding (not only ASCII letters), as the
// firewall matches a rule's program path against the program file.
bool samePathIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tolka::desktop
