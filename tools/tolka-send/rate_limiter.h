#pragma once
// Keeps the average sending rate at or below a limit, for people who share a slow link.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace tolka::send {

// Disk reads and writes of transfers go in chunks of at most this size.
inline constexpr std::size_t largestChunk = 1024 * 1024;

class RateLimiter {
 public:
  explicit RateLimiter(std::optional<std::int64_t> bytesPerSecond) : rate_(bytesPerSecond) {}

  bool limited() const { return rate_.has_value(); }

  // Waits as long as sending `bytes` more needs to stay within the limit.
  void consumed(std::int64_t bytes) {
    if (!rate_) return;
    if (bytes_ == 0) start_ = std::chrono::steady_clock::now();
    bytes_ += bytes;
    std::this_thread::sleep_until(start_ + std::chrono::duration<double>(static_cast<double>(bytes_) / *rate_));
  }

  // Chunks small enough that the limit shows as a steady rate rather than bursts.
  std::size_t chunkSize(std::size_t largest) const {
    if (!rate_) return largest;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(*rate_ / 8, 16 * 1024, static_cast<std::int64_t>(largest)));
  }

 private:
  std::optional<std::int64_t> rate_;
  std::int64_t bytes_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tolka::send
