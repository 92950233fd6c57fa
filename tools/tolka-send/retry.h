#pragma once
// How long to keep trying to reach a computer that went away: pauses that double from half a
// second up to ten seconds, until the time limit has passed without any success.
#include <chrono>
#include <optional>

namespace tolka::send {

class RetryBudget {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RetryBudget(Clock::duration limit);

  // A request got through: the next failure starts a new round.
  void succeeded();
  // The pause before the next attempt; none once the limit has passed since the last success.
  std::optional<Clock::duration> nextPause();
  Clock::duration limit() const { return limit_; }

 private:
  Clock::duration limit_;
  Clock::time_point lastSuccess_;
  Clock::duration pause_;
};

}  // namespace tolka::send
