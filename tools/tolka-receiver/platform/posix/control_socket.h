#pragma once
// Where the control socket of a data folder lives, for the server and its clients.
#include "desktop/settings.h"

#include <filesystem>

namespace tolka::tools {

// $XDG_RUNTIME_DIR/tolka/control for the user's own data folder; "control-" and a digest of the
// folder for one that TOLKA_HOME names, so that each data folder's receiver has its own. Without
// XDG_RUNTIME_DIR, the folder "run" in the data folder.
std::filesystem::path controlSocketPath(const desktop::Environment& environment);

// Makes the socket's folder readable by the user alone, or checks that an existing one is the
// user's own and closed to others. Throws std::runtime_error with the reason otherwise.
void prepareOwnFolder(const std::filesystem::path& folder);

}  // namespace tolka::tools
