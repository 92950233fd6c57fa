#pragma once
// The entry that starts the program hidden when the user signs in.
#include <filesystem>
#include <memory>

namespace tolka::desktop {

class StartupEntry {
 public:
  virtual ~StartupEntry() = default;
  // Writes (true) or removes (false) the entry. Failures pass silently: the setting stays as the
  // user chose it.
  virtual void set(bool enabled) = 0;
  // The last set(true) left the entry out: something else of Tolka's starts at sign-in.
  virtual bool heldBack() const { return false; }
};

// The entry of this platform for the running program.
std::unique_ptr<StartupEntry> systemStartupEntry();

// The running program file's full path.
std::filesystem::path programPath();

}  // namespace tolka::desktop
