/*
 * Converts both UTF-8 paths to UTF-16 and compares them as plain text; separators and relative
 * parts are not normalised first.
 */
#include "desktop/platform/windows/path_compare.h"

#include "desktop/platform/windows/wide_text.h"

namespace tolka::desktop {

bool samePathIgnoringCase(std::string_view a, std::string_view b) {
  const std::wstring wideA = wide(a), wideB = wide(b);
  return ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace tolka::desktop
