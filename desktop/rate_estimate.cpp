/*
 * Averages a transfer's speed from its first report and divides the remaining bytes by it.
 */
#include "desktop/rate_estimate.h"

#include <cmath>

namespace tolka::desktop {

void RateEstimate::update(std::int64_t bytesDone, std::chrono::steady_clock::time_point now) {
  if (!stopwatch) {
    stopwatch = now;
    startBytes = bytesDone;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *stopwatch).count();
  const double seconds = static_cast<double>(elapsed) / 1000;
  // Bytes done before the first report don't count: going from 1,000 to 5,000 bytes in 2 seconds
  // gives 2,000.
  if (seconds > 1) bytesPerSecond = static_cast<double>(bytesDone - startBytes) / seconds;
}

std::optional<double> RateEstimate::secondsLeft(std::int64_t remainingBytes) const {
  // The negated test also turns away a NaN rate.
  if (!(bytesPerSecond > 0)) return std::nullopt;
  const double seconds = std::ceil(static_cast<double>(remainingBytes) / bytesPerSecond);
  if (!std::isfinite(seconds)) return std::nullopt;
  return seconds;
}

}  // namespace tolka::desktop
