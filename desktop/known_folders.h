#pragma once
// The user's own folders, where the platform keeps them.
#include <filesystem>
#include <optional>

namespace tolka::desktop {

// Where programs keep their data for this user: $XDG_DATA_HOME (else ~/.local/share) on Linux,
// the roaming application-data folder on Windows. Throws when there is none.
std::filesystem::path userDataFolder();

// The user's Downloads folder, when there is one: the XDG user folder DOWNLOAD (else ~/Downloads
// when it exists) on Linux, the Downloads known folder on Windows.
std::optional<std::filesystem::path> downloadsFolder();

}  // namespace tolka::desktop
