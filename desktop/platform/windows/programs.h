#pragma once
// Starting other Windows programs: Explorer for files and folders, the settings pages.
#include <filesystem>
#include <string>
#include <vector>

namespace tolka::desktop {

// A command line that CommandLineToArgvW splits back into exactly these arguments.
std::wstring commandLineOf(const std::vector<std::wstring>& arguments);

// Starts program (found as Windows finds programs) with the arguments, directly, without a
// shell, and waits until it exits when asked to; its exit code is ignored. Throws
// std::system_error when it cannot be started.
void runProgram(const std::wstring& program, const std::vector<std::wstring>& arguments, bool wait);

// Opens a path with Explorer (a folder in a window, a file in its program), or with select the
// containing folder with the item selected. Waits for Explorer to exit.
void revealInFileManager(const std::filesystem::path& path, bool select = false);

}  // namespace tolka::desktop
