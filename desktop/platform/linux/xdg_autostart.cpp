// Linux desktops start the programs of ~/.config/autostart when the user signs in.
#include "desktop/platform/linux/xdg_autostart.h"

#include "core/files.h"
#include "core/log.h"
#include "core/system.h"

#include <system_error>

namespace tolka::desktop {

namespace fs = std::filesystem;

namespace {

// A string value of a desktop entry.
std::string stringValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

// One argument of an Exec line: quoted, with the characters the desktop entry format reserves
// inside quotes escaped, and % doubled (field codes start with it); then written as a string value.
std::string execArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return stringValue(quoted);
}

}  // namespace

XdgAutostart::XdgAutostart(fs::path entryFile, fs::path program)
    : entryFile_(std::move(entryFile)), program_(std::move(program)) {}

fs::path XdgAutostart::defaultEntryFile() {
  const auto configHome = core::environment("XDG_CONFIG_HOME");
  if (configHome && fs::path(*configHome).is_absolute()) return fs::path(*configHome) / "autostart" / "tolka.desktop";
  return fs::path(core::environment("HOME").value_or("")) / ".config" / "autostart" / "tolka.desktop";
}

std::string XdgAutostart::entryText(const fs::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tolka\n"
         "Exec=" + execArgument(program.string()) + " --hidden\n"
         // Desktops skip the entry once the program is gone (a removed package), instead of
         // failing at every sign-in.
         "TryExec=" + stringValue(program.string()) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

void XdgAutostart::set(bool enabled) {
  try {
    if (enabled) {
      core::writeFileAtomic(entryFile_, entryText(program_));
    } else {
      std::error_code error;
      fs::remove(entryFile_, error);
      if (error) core::logAbsorbed(core::LogArea::controller, "cannot remove the autostart entry", error);
    }
  } catch (const std::exception&) {
    // A folder the user may not write leaves the entry as it was, as the registry does on Windows.
    core::logAbsorbed(core::LogArea::controller, "cannot write the autostart entry");
  }
}

fs::path XdgAutostart::launcherOf(const fs::path& program) {
  // <prefix>/lib/tolka/tolka_desktop is started as <prefix>/bin/tolka.
  const fs::path launcher = program.parent_path().parent_path().parent_path() / "bin" / "tolka";
  std::error_code ec;
  return fs::equivalent(launcher, program, ec) && !ec ? launcher : program;
}

std::unique_ptr<StartupEntry> systemStartupEntry() {
  return std::make_unique<XdgAutostart>(XdgAutostart::defaultEntryFile(), XdgAutostart::launcherOf(programPath()));
}

fs::path programPath() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
}

}  // namespace tolka::desktop
