#pragma once
// One program per user: a lock file held for the life of the process, and a local socket on
// which the running program hears that it was started again.
#include <filesystem>

namespace tolka::desktop {

// $XDG_RUNTIME_DIR when set, else the data folder.
std::filesystem::path instanceFolder();
std::filesystem::path instanceSocketPath();

enum class InstanceLock { taken, heldByAnother, unavailable };

// Takes the per-user lock and keeps it until the process ends. unavailable: the lock file cannot
// be made, and the program runs without the check.
InstanceLock takeInstanceLock();

// Asks the running program to show its window; false when nobody answered.
bool askRunningInstanceToShow();

// What the second start writes on the socket.
inline constexpr char showRequest[] = "show\n";

}  // namespace tolka::desktop
