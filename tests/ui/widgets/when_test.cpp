/*
 * Checks that formatWhen words a time by its local calendar day relative to a given now, not by
 * the hours between them. The fixture sets the zone to Europe/Berlin around each test, so the
 * results do not depend on the machine's setting. Each case brings its own now, so the current
 * time plays no part either.
 */
#include "desktop/ui/when.h"
#include "tests/ui/sample_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tolka::test {
namespace {

// Runs the test in a zone with daylight-saving time; restores the process's zone afterwards.
class FormatWhen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied, because setenv may invalidate the pointer from getenv. An empty optional records
    // that TZ was unset, which TearDown must restore differently from an empty value.
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library take up the changed TZ.
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  static std::chrono::system_clock::time_point local(int year, int month, int day, int hour, int minute) {
    return localTime(year, month, day, hour, minute);
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(FormatWhen, NamesTheDayAgainstTheLocalDate) {
  struct Case {
    std::chrono::system_clock::time_point time, now;
    const char* expected;
  };
  // Two minutes across midnight are already "Yesterday", which also wins over a change of year.
  // Later days get a plain date, and the year appears only when it differs from that of now. From
  // 24 October 02:30 to 26 October 01:00 is 47.5 hours, yet two dates back, so "24 Oct".
  const Case cases[] = {
      {local(2026, 7, 10, 9, 5), local(2026, 7, 10, 18, 0), "Today 09:05"},
      {local(2026, 7, 10, 0, 0), local(2026, 7, 10, 23, 59), "Today 00:00"},
      {local(2026, 7, 9, 23, 59), local(2026, 7, 10, 0, 1), "Yesterday 23:59"},
      {local(2026, 7, 8, 12, 0), local(2026, 7, 10, 12, 0), "8 Jul"},
      {local(2025, 12, 31, 23, 0), local(2026, 1, 1, 10, 0), "Yesterday 23:00"},
      {local(2023, 3, 5, 8, 0), local(2026, 7, 10, 12, 0), "5 Mar 2023"},
      {local(2026, 7, 11, 8, 0), local(2026, 7, 10, 12, 0), "11 Jul"},
      {local(2026, 7, 12, 8, 0), local(2026, 7, 10, 12, 0), "12 Jul"},
      {local(2027, 1, 2, 8, 0), local(2026, 7, 10, 12, 0), "2 Jan 2027"},
      // Days of 23 hours (clocks forward on 29 March) and 25 hours (back on 25 October).
      {local(2026, 3, 29, 1, 30), local(2026, 3, 30, 9, 0), "Yesterday 01:30"},
      {local(2026, 3, 28, 22, 0), local(2026, 3, 30, 9, 0), "28 Mar"},
      {local(2026, 10, 25, 2, 30), local(2026, 10, 26, 9, 0), "Yesterday 02:30"},
      {local(2026, 10, 24, 2, 30), local(2026, 10, 26, 1, 0), "24 Oct"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::formatWhen(c.time, c.now), c.expected);
}

TEST_F(FormatWhen, ShowsTheLocalClockOfAUtcTime) {
  // 07:05 UTC is 09:05 in Berlin's summer.
  const auto utc = std::chrono::sys_days{std::chrono::year{2026} / 7 / 10} + std::chrono::hours{7} +
                   std::chrono::minutes{5};
  EXPECT_EQ(ui::formatWhen(utc, utc + std::chrono::hours{1}), "Today 09:05");
}

}  // namespace
}  // namespace tolka::test
