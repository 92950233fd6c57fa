/*
 * Strips the unit and the final dash, then parses the digits between.
 */
#include "core/http/range.h"

#include "core/text.h"

namespace tolka::core::http {

std::optional<std::int64_t> rangeStart(std::string_view header) {
  static constexpr std::string_view unit = "bytes=";
  const std::string_view value = trimWhiteSpace(header);
  if (!value.starts_with(unit) || !value.ends_with('-')) return std::nullopt;
  // Passing both tests takes at least 7 characters, so the length cannot wrap below 0;
  // "bytes=500-" gives 10 - 6 - 1 = 3.
  const std::string_view digits = value.substr(unit.size(), value.size() - unit.size() - 1);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return parseInteger(digits);
}

}  // namespace tolka::core::http
