#pragma once
// The start-up entry as an XDG autostart file.
#include "desktop/startup.h"

#include <filesystem>
#include <string>

namespace tolka::desktop {

class XdgAutostart : public StartupEntry {
 public:
  XdgAutostart(std::filesystem::path entryFile, std::filesystem::path program);

  // $XDG_CONFIG_HOME/autostart/tolka.desktop, else ~/.config/autostart/tolka.desktop.
  static std::filesystem::path defaultEntryFile();
  // What the entry starts for the running program: the installed launcher that leads to it, or,
  // in a build folder, the program itself.
  static std::filesystem::path launcherOf(const std::filesystem::path& program);
  // The desktop entry that runs `"<program>" --hidden`.
  static std::string entryText(const std::filesystem::path& program);

  void set(bool enabled) override;

 private:
  std::filesystem::path entryFile_;
  std::filesystem::path program_;
};

}  // namespace tolka::desktop
