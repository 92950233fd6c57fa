#pragma once
// Environment variables set or cleared for the life of an object.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolka::test {

// Sets a variable of this process (value none unsets it), where both the C library and the
// system's own calls see it.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);
// Makes the C library read TZ again.
void reloadTimeZone();

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
  }

  // value none unsets the variable.
  ScopedEnvironment& set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    apply(name, value);
    return *this;
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    setEnvironmentVariable(name, value);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Switches the process's local time zone (a POSIX TZ text) for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    environment_.emplace().set("TZ", tz);
    reloadTimeZone();
  }
  ~ScopedTimeZone() {
    // The C library reads TZ again only when told to, after it is restored.
    environment_.reset();
    reloadTimeZone();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<ScopedEnvironment> environment_;
};

}  // namespace tolka::test
