/*
 * Finds the user's data and downloads folders from the environment. A data folder is required, so
 * its lookup throws when nothing fits, while a missing downloads folder is an ordinary empty
 * result.
 */
#include "desktop/known_folders.h"

#include "core/system.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolka::desktop {

namespace fs = std::filesystem;
using core::environment;

fs::path userDataFolder() {
  const auto dataHome = environment("XDG_DATA_HOME");
  // A relative path is passed over, as it would depend on the working directory.
  if (dataHome && fs::path(*dataHome).is_absolute()) return *dataHome;
  if (const auto homeDir = core::environmentPath("HOME")) return *homeDir / ".local" / "share";
  throw std::runtime_error("Cannot find a folder for Tolka's data: HOME is not set");
}

// From ~/.config/user-dirs.dirs, a line such as XDG_DOWNLOAD_DIR="$HOME/Downloads".
std::optional<fs::path> downloadsFolder() {
  const auto homeDir = core::environmentPath("HOME");
  if (!homeDir) return std::nullopt;
  const fs::path config = environment("XDG_CONFIG_HOME").value_or((*homeDir / ".config").string());
  std::ifstream dirs(config / "user-dirs.dirs");
  static constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
  for (std::string line; std::getline(dirs, line);) {
    if (!line.starts_with(key) || !line.ends_with('"')) continue;
    // Cuts off the key and the closing quote: for XDG_DOWNLOAD_DIR="$HOME/Downloads" that is 15
    // characters from position 18.
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.starts_with("$HOME")) value = homeDir->string() + value.substr(5);
    if (fs::path(value).is_absolute()) return fs::path(value);
  }
  // With an error code, is_directory returns false on failure instead of throwing.
  std::error_code ec;
  if (fs::is_directory(*homeDir / "Downloads", ec)) return *homeDir / "Downloads";
  return std::nullopt;
}

}  // namespace tolka::desktop
