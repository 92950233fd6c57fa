#pragma once
// Sizes and times left, as short English texts for the window.
#include <cstdint>
#include <optional>
#include <string>

namespace tolka::core {

// "0 B", "1023 B", "1.0 KB", "1.5 KB", "2.3 MB", "5.0 TB" (steps of 1024; TB is the largest unit).
std::string formatBytes(std::int64_t bytes);

// "a few seconds left", "12 seconds left", "2 minutes left", "2 hours 35 minutes left"; nothing
// when no estimate can be given (a rate that is not positive).
std::optional<std::string> formatTimeLeft(std::int64_t remainingBytes, double bytesPerSecond);
// The same for an estimate already made, in whole seconds.
std::string formatSecondsLeft(double seconds);

}  // namespace tolka::core
