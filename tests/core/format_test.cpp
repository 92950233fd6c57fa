#include "core/format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolka::core {
namespace {

TEST(FormatBytes, Cases) {
  constexpr std::int64_t k = 1024;
  struct Case {
    std::int64_t bytes;
    std::string text;
  };
  const Case cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1280, "1.3 KB"},  // exactly 1.25: halves go up
      {1792, "1.8 KB"},  // exactly 1.75
      {1126, "1.1 KB"},  // 1.0996…
      {1048575, "1024.0 KB"},
      {k * k, "1.0 MB"},
      {2411725, "2.3 MB"},
      {k * k * k, "1.0 GB"},
      {5 * k * k * k * k, "5.0 TB"},
      {k * k * k * k * k, "1024.0 TB"},
      {INT64_MAX, "8388608.0 TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatBytes(c.bytes), c.text) << c.bytes;
}

TEST(FormatTimeLeft, NoEstimateWithoutARate) {
  EXPECT_EQ(formatTimeLeft(1000, 0), std::nullopt);
  EXPECT_EQ(formatTimeLeft(1000, -5), std::nullopt);
  EXPECT_EQ(formatTimeLeft(1000, std::nan("")), std::nullopt);
  EXPECT_EQ(formatTimeLeft(0, 0), std::nullopt);
}

TEST(FormatTimeLeft, Cases) {
  struct Case {
    std::int64_t remaining;
    double rate;
    std::string text;
  };
  const Case cases[] = {
      {0, 1, "a few seconds left"},
      {0, 1e9, "a few seconds left"},
      {400, 100, "a few seconds left"},  // exactly 4 s
      {420, 100, "5 seconds left"},      // 4.2 s rounds up
      {12, 1, "12 seconds left"},
      {59, 1, "59 seconds left"},
      {595, 10, "1 minute left"},  // 59.5 s rounds up to 60
      {60, 1, "1 minute left"},
      {89, 1, "1 minute left"},
      {90, 1, "2 minutes left"},  // 1.5 minutes: halves away from zero
      {149, 1, "2 minutes left"},
      {150, 1, "3 minutes left"},
      {3569, 1, "59 minutes left"},
      {3570, 1, "1 hour left"},
      {3600, 1, "1 hour left"},
      {3660, 1, "1 hour 1 minute left"},
      {3720, 1, "1 hour 2 minutes left"},
      {7200, 1, "2 hours left"},
      {9300, 1, "2 hours 35 minutes left"},
      {9000, 2.5, "1 hour left"},
      {5 * 1024 * 1024, 1024 * 1024, "5 seconds left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatTimeLeft(c.remaining, c.rate), c.text) << c.remaining << " / " << c.rate;
  }
}

TEST(FormatTimeLeft, AbsurdRatesStayReadable) {
  EXPECT_EQ(formatTimeLeft(INT64_MAX, 5e-324), std::nullopt);
  EXPECT_EQ(formatTimeLeft(360000, 1e-2), "10000 hours left");
}

}  // namespace
}  // namespace tolka::core
