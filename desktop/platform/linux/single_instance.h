#pragma once
// One window per user: the data folder's lock (core/data_folder_lock.h) tells a second start that
// the program runs, and a local socket is where the running program hears of it.
#include <filesystem>

namespace tolka::desktop {

// $XDG_RUNTIME_DIR when set, else the data folder.
std::filesystem::path instanceFolder();
std::filesystem::path instanceSocketPath();

// Asks the running program to show its window; false when nobody answered.
bool askRunningInstanceToShow();

// What the second start writes on the socket.
inline constexpr char showRequest[] = "show\n";

}  // namespace tolka::desktop
