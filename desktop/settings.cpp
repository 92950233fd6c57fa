#include "desktop/settings.h"

#include "core/files.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/system.h"
#include "desktop/known_folders.h"
#include "desktop/product_names.h"

#include <boost/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace tolka::desktop {

namespace fs = std::filesystem;
using core::environment;

namespace {

// An empty TOLKA_HOME counts as unset, as it does on Windows, rather than as a folder named "".
std::optional<fs::path> tolkaHome() { return core::environmentPath("TOLKA_HOME"); }

// The user's data folder, then the company's and the product's folders.
fs::path productDataFolder() {
  const ProductNames names = productNames();
  return userDataFolder() / names.company / names.product;
}

}  // namespace

fs::path dataFolder() {
  const std::optional<fs::path> home = tolkaHome();
  const fs::path folder = home ? *home : productDataFolder();
  fs::create_directories(folder);
  return folder;
}

fs::path defaultSaveDir() {
  if (auto home = tolkaHome()) return *home / "Tolka";
  if (auto downloads = downloadsFolder()) return *downloads / "Tolka";
  for (const char* variable : {"USERPROFILE", "HOME"}) {
    if (auto folder = core::environmentPath(variable)) return *folder / "Tolka";
  }
  throw std::runtime_error("Cannot find a folder for received files: HOME is not set");
}

bool loopbackOnly() { return environment("TOLKA_LOOPBACK") == "1"; }

bool tolkaHomeSet() { return tolkaHome().has_value(); }

Environment Environment::read() {
  // The desktop:: prefix is needed, as the plain names would find the struct's own members. The
  // values follow the order of its fields.
  return {desktop::dataFolder(), desktop::defaultSaveDir(), desktop::loopbackOnly(), desktop::tolkaHomeSet(),
          core::displayName()};
}

Settings Settings::load(fs::path file, fs::path defaultSaveDir) {
  Settings settings{std::move(file), std::move(defaultSaveDir)};
  boost::json::object stored;
  try {
    stored = core::readJsonObject(settings.file);
  } catch (const std::exception&) {
    // Missing, unreadable, not JSON or not an object: the defaults hold until the next save. A
    // missing file is the first start, not a failure.
    std::error_code ec;
    if (fs::exists(settings.file, ec)) core::logAbsorbed(core::LogArea::controller, "settings not read, defaults used");
    return settings;
  }
  if (const auto* saveDir = stored.if_contains("saveDir"); saveDir && saveDir->is_string()) {
    // An empty or relative folder would be taken from wherever the program was started.
    if (fs::path folder = core::pathFromUtf8(saveDir->get_string()); folder.is_absolute()) {
      settings.saveDir = std::move(folder);
    }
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
  // Built afresh, so other keys found in the file don't survive a save.
  boost::json::object object;
  object["saveDir"] = core::utf8Of(saveDir);
  object["firewallExplained"] = firewallExplained;
  object["guideSeen"] = guideSeen;
  object["startWithWindows"] = startWithWindows;
  core::writeFileAtomic(file, core::prettyJson(object));
}

}  // namespace tolka::desktop
