// Read from the unit folders, as systemctl is-enabled would tell, without a user manager to ask:
// at sign-in it may not answer yet.
#include "desktop/platform/linux/receiver_service.h"

#include "core/system.h"

#include <system_error>

namespace tolka::desktop {

namespace fs = std::filesystem;

bool userUnitEnabled(const std::string& unit, const std::vector<fs::path>& configFolders) {
  std::error_code ec;
  // A masked unit is a symlink to /dev/null in the first folder. It overrules enabling links in
  // all the folders, so it is tested before the loop.
  if (!configFolders.empty() && fs::read_symlink(configFolders.front() / unit, ec) == "/dev/null") return false;
  for (const fs::path& folder : configFolders) {
    // A folder that cannot be opened sets `ec` and is passed over; opening the next one sets `ec`
    // anew.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!name.ends_with(".wants") && !name.ends_with(".requires")) continue;
      std::error_code linkError;
      // is_symlink comes first because exists follows the link and would miss one whose target is
      // gone.
      if (fs::is_symlink(it->path() / unit, linkError) || fs::exists(it->path() / unit, linkError)) return true;
    }
  }
  return false;
}

bool receiverServiceEnabled() {
  const std::optional<fs::path> configHome = core::environmentPath("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset.
  const fs::path userConfig = configHome && configHome->is_absolute()
                                  ? *configHome
                                  : fs::path(core::environment("HOME").value_or("")) / ".config";
  return userUnitEnabled(receiverServiceName, {userConfig / "systemd" / "user", "/etc/systemd/user"});
}

}  // namespace tolka::desktop
