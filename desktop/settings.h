#pragma once
// Where the program keeps its own files and where received files go.
#include <filesystem>

namespace tolka::desktop {

// TOLKA_HOME when set, else the user's data folder followed by "Tolka/Tolka"; created when
// missing (with its parents).
std::filesystem::path dataFolder();

// The "Tolka" subfolder of the first base folder that is known: TOLKA_HOME, the Downloads
// folder, USERPROFILE, HOME. Throws when none is.
std::filesystem::path defaultSaveDir();

// True when TOLKA_LOOPBACK is exactly "1": listen on 127.0.0.1 only.
bool loopbackOnly();

}  // namespace tolka::desktop
