/*
 * Picks the settings folder from the environment: XDG_CONFIG_HOME is taken as it is, otherwise
 * .config is appended to HOME, and without either it throws.
 */
#include "tools/settings_home.h"

#include "core/system.h"

#include <stdexcept>

namespace tolka::tools {

std::filesystem::path settingsHome() {
  if (const auto xdg = core::environmentPath("XDG_CONFIG_HOME")) return *xdg;
  const auto home = core::environmentPath("HOME");
  if (!home) throw std::runtime_error("Neither XDG_CONFIG_HOME nor HOME is set; cannot keep the pairing");
  return *home / ".config";
}

}  // namespace tolka::tools
