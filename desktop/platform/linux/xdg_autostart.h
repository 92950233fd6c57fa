#pragma once
// The start-up entry as an XDG autostart file.
#include "desktop/startup.h"

#include <filesystem>
#include <functional>
#include <string>

namespace tolka::desktop {

class XdgAutostart : public StartupEntry {
 public:
  // While receiverServiceEnabled() holds, the entry is left out even when asked for.
  XdgAutostart(std::filesystem::path entryFile, std::filesystem::path program,
               std::function<bool()> receiverServiceEnabled = [] { return false; });

  // $XDG_CONFIG_HOME/autostart/tolka.desktop, else ~/.config/autostart/tolka.desktop.
  static std::filesystem::path defaultEntryFile();
  // What the entry starts for the running program: the installed launcher that leads to it, or,
  // in a build folder, the program itself.
  static std::filesystem::path launcherOf(const std::filesystem::path& program);
  // The desktop entry that runs `"<program>" --hidden`.
  static std::string entryText(const std::filesystem::path& program);

  void set(bool enabled) override;
  bool heldBack() const override { return heldBack_; }

 private:
  std::filesystem::path entryFile_;
  std::filesystem::path program_;
  std::function<bool()> receiverServiceEnabled_;
  bool heldBack_ = false;
};

}  // namespace tolka::desktop
