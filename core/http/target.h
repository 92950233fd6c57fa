#pragma once
// Reading a request target: path segments and query parameters.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolka::core::http {

// The path without its leading "/", split at every "/", each piece percent-decoded as UTF-8.
// Empty pieces count ("/v1/info/" has three segments); "+" stays "+". A piece whose escapes are
// broken or do not decode to UTF-8 is kept as sent, so it can only match as a variable that
// its handler then rejects.
std::vector<std::string> pathSegments(std::string_view target);

// The first value of a query parameter, percent-decoded ("+" meaning space); none when absent.
std::optional<std::string> queryParameter(std::string_view target, std::string_view name);

// Percent-decoding; none when an escape is broken or the result is not UTF-8.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace = false);

}  // namespace tolka::core::http
