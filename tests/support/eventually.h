#pragma once
// Polling from a test thread for something another thread or process brings about.
#include <chrono>
#include <thread>

namespace tolka::test {

// Checks `condition` every `step` until it holds or `limit` has passed; whether it held.
template <class Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds limit, std::chrono::milliseconds step) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

}  // namespace tolka::test
