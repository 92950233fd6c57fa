/*
 * Counts down the visits to the one point named in the environment and kills the process when the
 * count reaches zero; other names leave the count alone.
 */
#include "core/crash_point.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/system.h"

namespace tolka::core {

namespace {

struct Armed {
  std::string name;
  std::atomic<long> remaining = 0;  // 0: disarmed
};

Armed armedFromEnvironment() {
  const char* value = std::getenv("TOLKA_CRASH_AT");
  if (!value || !*value) return {};
  const std::string text = value;
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return {text, 1};
  const long count = std::strtol(text.c_str() + colon + 1, nullptr, 10);
  return {text.substr(0, colon), count > 0 ? count : 1};
}

}  // namespace

void crashPoint(std::string_view name) {
  // Reached from the engine thread and from the pool's flushes.
  static Armed armed = armedFromEnvironment();
  if (armed.remaining.load() <= 0 || armed.name != name) return;
  // fetch_sub returns the old value, so among threads arriving together only the one that takes 1
  // to 0 kills.
  if (armed.remaining.fetch_sub(1) == 1) killAbruptly();
}

}  // namespace tolka::core
