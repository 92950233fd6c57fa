#include "desktop/settings.h"

#include "core/files.h"
#include "core/json_text.h"
#include "core/system.h"

#include <boost/json.hpp>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace tolka::desktop {

namespace fs = std::filesystem;
using core::environment;

namespace {

std::optional<fs::path> home() {
  if (auto value = environment("HOME"); value && !value->empty()) return fs::path(*value);
  return std::nullopt;
}

// The XDG user folder DOWNLOAD from ~/.config/user-dirs.dirs (a line such as
// XDG_DOWNLOAD_DIR="$HOME/Downloads"), else ~/Downloads when it exists.
std::optional<fs::path> downloadsFolder() {
  const auto homeDir = home();
  if (!homeDir) return std::nullopt;
  const fs::path config = environment("XDG_CONFIG_HOME").value_or((*homeDir / ".config").string());
  std::ifstream dirs(config / "user-dirs.dirs");
  static constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
  for (std::string line; std::getline(dirs, line);) {
    if (!line.starts_with(key) || !line.ends_with('"')) continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.starts_with("$HOME")) value = homeDir->string() + value.substr(5);
    if (fs::path(value).is_absolute()) return fs::path(value);
  }
  std::error_code ec;
  if (fs::is_directory(*homeDir / "Downloads", ec)) return *homeDir / "Downloads";
  return std::nullopt;
}

}  // namespace

fs::path dataFolder() {
  fs::path folder;
  if (auto tolkaHome = environment("TOLKA_HOME")) {
    folder = *tolkaHome;
  } else {
    const auto dataHome = environment("XDG_DATA_HOME");
    if (dataHome && fs::path(*dataHome).is_absolute()) {
      folder = *dataHome;
    } else if (const auto homeDir = home()) {
      folder = *homeDir / ".local" / "share";
    } else {
      throw std::runtime_error("Cannot find a folder for Tolka's data: HOME is not set");
    }
    folder = folder / "Tolka" / "Tolka";
  }
  fs::create_directories(folder);
  return folder;
}

fs::path defaultSaveDir() {
  if (auto tolkaHome = environment("TOLKA_HOME")) return fs::path(*tolkaHome) / "Tolka";
  if (auto downloads = downloadsFolder()) return *downloads / "Tolka";
  if (auto profile = environment("USERPROFILE")) return fs::path(*profile) / "Tolka";
  if (auto homeDir = home()) return *homeDir / "Tolka";
  throw std::runtime_error("Cannot find a folder for received files: HOME is not set");
}

bool loopbackOnly() { return environment("TOLKA_LOOPBACK") == "1"; }

bool tolkaHomeSet() { return environment("TOLKA_HOME").has_value(); }

Settings Settings::load(fs::path file, fs::path defaultSaveDir) {
  Settings settings{std::move(file), std::move(defaultSaveDir)};
  boost::json::object stored;
  try {
    stored = core::readJsonObject(settings.file);
  } catch (const std::exception&) {
    // Missing, unreadable, not JSON or not an object: the defaults hold until the next save.
    return settings;
  }
  if (const auto* saveDir = stored.if_contains("saveDir"); saveDir && saveDir->is_string()) {
    const std::string_view text = saveDir->get_string();
    settings.saveDir = fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
  }
  const auto flag = [&stored](std::string_view key, bool& target) {
    if (const auto* value = stored.if_contains(key); value && value->is_bool()) target = value->get_bool();
  };
  flag("firewallExplained", settings.firewallExplained);
  flag("guideSeen", settings.guideSeen);
  flag("startWithWindows", settings.startWithWindows);
  return settings;
}

void Settings::save() const {
  boost::json::object object;
  const std::u8string text = saveDir.u8string();
  object["saveDir"] = std::string_view(reinterpret_cast<const char*>(text.data()), text.size());
  object["firewallExplained"] = firewallExplained;
  object["guideSeen"] = guideSeen;
  object["startWithWindows"] = startWithWindows;
  core::writeFileAtomic(file, core::prettyJson(object));
}

}  // namespace tolka::desktop
