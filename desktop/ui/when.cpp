/*
 * Compares calendar days rather than elapsed time: both times are floored to seconds, split into
 * local parts and reduced to their midnights, and the distance between those picks the form of the
 * text.
 */
#include "desktop/ui/when.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace tolka::ui {
namespace {

// The two platform calls take their arguments in opposite order.
std::tm localParts(std::time_t t) {
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &t);
#else
  localtime_r(&t, &parts);
#endif
  return parts;
}

// Local midnight of the day that `parts` falls on, as seconds since the epoch.
std::time_t localMidnight(std::tm parts) {
  parts.tm_hour = 0;
  parts.tm_min = 0;
  parts.tm_sec = 0;
  // Lets mktime find out whether daylight saving applies at midnight; the flag copied from a later
  // hour can differ on the day the clocks change.
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

std::time_t floorSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
}

}  // namespace

std::string formatWhen(std::chrono::system_clock::time_point time) {
  return formatWhen(time, std::chrono::system_clock::now());
}

std::string formatWhen(std::chrono::system_clock::time_point time, std::chrono::system_clock::time_point now) {
  static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::tm when = localParts(floorSeconds(time));
  const std::tm today = localParts(floorSeconds(now));
  // Whole hours between the two midnights, over 24 and rounded: a 23- or 25-hour day is one day.
  const long long hours = static_cast<long long>(std::difftime(localMidnight(today), localMidnight(when))) / 3600;
  const long long days = std::llround(static_cast<double>(hours) / 24.0);

  char text[32];
  // Tested before the year, so 31 December seen on 1 January is still "Yesterday". A time on a
  // future day gives a negative number and is shown as a date.
  if (days == 0 || days == 1) {
    std::snprintf(text, sizeof text, "%s %02d:%02d", days == 0 ? "Today" : "Yesterday", when.tm_hour, when.tm_min);
  } else if (when.tm_year != today.tm_year) {
    std::snprintf(text, sizeof text, "%d %s %d", when.tm_mday, months[when.tm_mon], when.tm_year + 1900);
  } else {
    std::snprintf(text, sizeof text, "%d %s", when.tm_mday, months[when.tm_mon]);
  }
  return text;
}

}  // namespace tolka::ui
