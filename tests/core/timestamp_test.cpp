/*
 * Checks that time points become UTC text and that ISO text becomes time points again. The first
 * test sends each moment both ways, the second covers zone and fraction spellings the formatter
 * doesn't write, and the last expects an empty optional for malformed or unrepresentable text.
 */
#include "core/timestamp.h"

#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace tolka::core {
namespace {

namespace chrono = std::chrono;
using test::ScopedTimeZone;

// 2024-05-01T09:30:12Z
const chrono::system_clock::time_point base =
    chrono::sys_days(chrono::year(2024) / 5 / 1) + chrono::hours(9) + chrono::minutes(30) + chrono::seconds(12);

TEST(Timestamp, FormatsUtcWhateverTheLocalZone) {
  // POSIX zone texts count west as positive, so -5:30 means five and a half hours ahead of UTC.
  // Local time leaking into the output would shift every expected text.
  const ScopedTimeZone india("IST-5:30");
  struct Case {
    chrono::system_clock::time_point moment;
    std::string text;
  };
  // Whole milliseconds get three digits, even when zero; anything finer gets six. The 1969 moment
  // lies before the epoch, where rounding towards zero instead of down would give 23:00:01.
  const Case cases[] = {
      {base + chrono::milliseconds(345), "2024-05-01T09:30:12.345Z"},
      {base, "2024-05-01T09:30:12.000Z"},
      {base + chrono::microseconds(345678), "2024-05-01T09:30:12.345678Z"},
      {base + chrono::microseconds(1), "2024-05-01T09:30:12.000001Z"},
      {base + chrono::nanoseconds(345999), "2024-05-01T09:30:12.000345Z"},
      {chrono::sys_days(chrono::year(1999) / 12 / 31) + chrono::hours(23) + chrono::minutes(59) +
           chrono::seconds(59) + chrono::milliseconds(999),
       "1999-12-31T23:59:59.999Z"},
      {chrono::sys_days(chrono::year(1969) / 12 / 31) + chrono::hours(23) + chrono::milliseconds(500),
       "1969-12-31T23:00:00.500Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatIsoTimestamp(c.moment), c.text);
    // The text holds microseconds at most, so 345999 ns is written as .000345 and reads back as
    // 345000 ns.
    EXPECT_EQ(parseIsoTimestamp(c.text), chrono::floor<chrono::microseconds>(c.moment)) << c.text;
  }
}

TEST(Timestamp, ParsesZonesAndFractions) {
  const ScopedTimeZone india("IST-5:30");
  const auto moment = base + chrono::milliseconds(345);
  struct Case {
    std::string text;
    chrono::system_clock::time_point moment;
  };
  // An offset is subtracted to reach UTC: 15:00 at +05:30 is 09:30. Digits past the sixth are
  // dropped, not rounded.
  const Case cases[] = {
      {"2024-05-01T09:30:12.345Z", moment},
      {"2024-05-01T15:00:12.345+05:30", moment},
      {"2024-05-01T04:30:12.345-05:00", moment},
      {"2024-05-01T04:30:12.345-0500", moment},
      {"2024-05-01T11:30:12.345+02", moment},
      {"2024-05-01T15:00:12.345", moment},  // local time, UTC+5:30
      {"2024-05-01T09:30:12Z", base},
      {"2024-05-01T09:30:12.3Z", base + chrono::milliseconds(300)},
      {"2024-05-01T09:30:12.1234567Z", base + chrono::microseconds(123456)},
      {"2024-02-29T00:00:00Z", chrono::sys_days(chrono::year(2024) / 2 / 29)},
  };
  for (const Case& c : cases) EXPECT_EQ(parseIsoTimestamp(c.text), c.moment) << c.text;
}

TEST(Timestamp, RejectsInvalidText) {
  for (const char* text : {"", "yesterday", "2024-05-01", "2024-05-01T09:30Z", "2024-5-01T09:30:12Z",
                           "2024-05-01 09:30:12Z", "2024-13-01T09:30:12Z", "2023-02-29T09:30:12Z",
                           "2024-04-31T09:30:12Z", "2024-05-01T24:00:00Z", "2024-05-01T09:60:12Z",
                           "2024-05-01T09:30:60Z", "2024-05-01T09:30:12.Z", "2024-05-01T09:30:12+5",
                           "2024-05-01T09:30:12+05:", "2024-05-01T09:30:12+24:00",
                           "2024-05-01T09:30:12Zjunk", "2024-05-01T09:30:12.345 ",
                           // Past what the clock holds (a damaged or planted file): refused, not wrapped.
                           "4052-01-02T03:04:05Z", "1601-01-01T00:00:00", "9999-12-31T23:59:59Z"}) {
    EXPECT_EQ(parseIsoTimestamp(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace tolka::core
