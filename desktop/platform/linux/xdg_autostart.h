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
  // The desktop entry that runs `"<program>" --hidden`.
  static std::string entryText(const std::filesystem::path& program);

  void set(bool enabled) override;

 private:
  std::filesystem::path entryFile_;
  std::filesystem::path program_;
};

}  // namespace tolka::desktop
