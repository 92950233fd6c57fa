#pragma once
// The average rate of a transfer since its first progress report.
#include <chrono>
#include <cstdint>
#include <optional>

namespace tolka::desktop {

struct RateEstimate {
  std::optional<std::chrono::steady_clock::time_point> stopwatch;  // started at the first report
  std::int64_t startBytes = 0;
  double bytesPerSecond = 0;

  // Left at its last value until more than one second has passed since the first report, so no
  // time estimate is shown from a burst at the start.
  void update(std::int64_t bytesDone, std::chrono::steady_clock::time_point now);
  // Whole seconds until remainingBytes have moved at this rate (rounded up); none without a rate.
  std::optional<double> secondsLeft(std::int64_t remainingBytes) const;
};

}  // namespace tolka::desktop
