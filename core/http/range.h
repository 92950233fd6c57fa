#pragma once
// The Range header of a download request.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolka::core::http {

// The start byte of a Range header of the one form served, "bytes=N-" (white space around it
// allowed); none for any other form and for a number past the 64-bit range.
std::optional<std::int64_t> rangeStart(std::string_view header);

}  // namespace tolka::core::http
