#pragma once
// Opening received files and folders with the desktop's own programs. Nothing waits for them.
#include <filesystem>

namespace tolka::ui {

// A file opens in its program, a folder in a file manager window; with select, the containing
// folder opens with the item selected.
void revealInFileManager(const std::filesystem::path& path, bool select = false);

}  // namespace tolka::ui
