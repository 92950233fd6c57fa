#pragma once
// Where a command-line tool keeps its settings, by the platform's custom.
#include <filesystem>

namespace tolka::tools {

// XDG_CONFIG_HOME, else ~/.config; on Windows %APPDATA%. Throws std::runtime_error when the
// environment names none.
std::filesystem::path settingsHome();

}  // namespace tolka::tools
