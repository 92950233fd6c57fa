/*
 * Hands out pauses against a deadline that only succeeded() moves.
 */
#include "tools/tolka-send/retry.h"

#include <algorithm>

namespace tolka::send {

namespace {

constexpr auto firstPause = std::chrono::milliseconds(500);
constexpr auto longestPause = std::chrono::seconds(10);

}  // namespace

RetryBudget::RetryBudget(Clock::duration limit) : limit_(limit), lastSuccess_(Clock::now()), pause_(firstPause) {}

void RetryBudget::succeeded() {
  lastSuccess_ = Clock::now();
  pause_ = firstPause;
}

std::optional<RetryBudget::Clock::duration> RetryBudget::nextPause() {
  const Clock::time_point deadline = lastSuccess_ + limit_;
  const Clock::time_point now = Clock::now();
  if (now >= deadline) return std::nullopt;
  // The last attempt is made at the deadline, not after it.
  const Clock::duration pause = std::min<Clock::duration>(pause_, deadline - now);
  // With a limit of 3 s and attempts that fail at once, the pauses are 0.5, 1 and 1.5 s (2 s cut
  // to what is left), then none.
  pause_ = std::min<Clock::duration>(pause_ * 2, longestPause);
  return pause;
}

}  // namespace tolka::send
