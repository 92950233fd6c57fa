#pragma once
// Whether the user service of the headless receiver is enabled: then it receives from sign-in on,
// and the desktop program leaves sign-in to it (both cannot run on one data folder).
#include <filesystem>
#include <string>
#include <vector>

namespace tolka::desktop {

inline constexpr char receiverServiceName[] = "tolka-receiver.service";

// True when `unit` is linked into a .wants or .requires folder of one of `configFolders` (the
// user's own first) and the user's own folder does not mask it.
bool userUnitEnabled(const std::string& unit, const std::vector<std::filesystem::path>& configFolders);

// userUnitEnabled of the receiver's unit in $XDG_CONFIG_HOME/systemd/user (else
// ~/.config/systemd/user) and /etc/systemd/user.
bool receiverServiceEnabled();

}  // namespace tolka::desktop
