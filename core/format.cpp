#include "core/format.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace tolka::core {

namespace {

// A whole number held in a double, without decimals. Doubles keep absurd estimates (a rate of a
// few bytes per year) from overflowing an integer.
std::string whole(double value) {
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace

std::string formatBytes(std::int64_t bytes) {
  static constexpr std::array<std::string_view, 5> units = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Compared before rounding, so 1,048,575 bytes read 1024.0 KB.
  while (value >= 1024 && unit < units.size() - 1) {
    value /= 1024;
    ++unit;
  }
  char text[400];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    // printf rounds an exact tie to even; sizes like 1280 bytes (1.25 KB) should read 1.3 KB.
    // Only x.25 and x.75 can be exact ties at one decimal, and only positive values get here.
    if (std::fmod(value, 0.5) == 0.25) value += 0.05;
    std::snprintf(text, sizeof text, "%.1f", value);
  }
  return std::string(text) + " " + std::string(units[unit]);
}

std::optional<std::string> formatTimeLeft(std::int64_t remainingBytes, double bytesPerSecond) {
  if (!(bytesPerSecond > 0)) return std::nullopt;
  const double seconds = std::ceil(static_cast<double>(remainingBytes) / bytesPerSecond);
  if (!std::isfinite(seconds)) return std::nullopt;
  return formatSecondsLeft(seconds);
}

std::string formatSecondsLeft(double seconds) {
  if (seconds < 5) return "a few seconds left";
  if (seconds < 60) return whole(seconds) + " seconds left";
  const double minutes = std::round(seconds / 60);  // halves away from zero: 90 s is 2 minutes
  if (minutes < 60) return minutes == 1 ? "1 minute left" : whole(minutes) + " minutes left";
  const double hours = std::floor(minutes / 60);
  const double rest = minutes - hours * 60;
  std::string text = whole(hours) + (hours == 1 ? " hour" : " hours");
  if (rest != 0) text += " " + whole(rest) + (rest == 1 ? " minute" : " minutes");
  return text + " left";
}

}  // namespace tolka::core
