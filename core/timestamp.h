#pragma once
// Moments as ISO 8601 text in the JSON files of the service.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tolka::core {

// UTC, extended form with milliseconds, three more digits of microseconds only when they are not
// zero, and "Z": 2024-05-01T09:30:12.345Z. Finer parts are dropped towards the past.
std::string formatIsoTimestamp(std::chrono::system_clock::time_point moment);

// YYYY-MM-DDTHH:MM:SS with an optional fraction (kept to microseconds) and an optional zone
// designator: "Z", ±HH:MM, ±HHMM or ±HH. Without one the text is local time. None when the text
// is not such a date and time, or its year is outside 1678 to 2261, beyond what the clock holds.
std::optional<std::chrono::system_clock::time_point> parseIsoTimestamp(std::string_view text);

}  // namespace tolka::core
