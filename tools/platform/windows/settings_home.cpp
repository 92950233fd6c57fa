#include "tools/settings_home.h"

#include "core/system.h"

#include <stdexcept>

namespace tolka::tools {

// The roaming folder, as the user's other programs keep their settings.
std::filesystem::path settingsHome() {
  const auto appData = core::environmentPath("APPDATA");
  if (!appData) throw std::runtime_error("APPDATA is not set; cannot keep the pairing");
  return *appData;
}

}  // namespace tolka::tools
