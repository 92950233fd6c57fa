#pragma once
// Opening received files and folders with the desktop's own programs. Nothing waits for them.
#include <QDBusConnection>

#include <filesystem>
#include <functional>

namespace tolka::ui {

// A file opens in its program, a folder in a file manager window; with select, the containing
// folder opens with the item selected.
void revealInFileManager(const std::filesystem::path& path, bool select = false);

#ifndef _WIN32
// Asks the file manager on the bus (org.freedesktop.FileManager1.ShowItems) to show the item in
// its folder; when no file manager answers, hands the containing folder to open instead.
void showItemInFolder(const std::filesystem::path& path, QDBusConnection bus,
                      std::function<void(const std::filesystem::path&)> open);
#endif

}  // namespace tolka::ui
