#pragma once
// Showing an item in its folder through the file manager on the session bus.
#include <QDBusConnection>

#include <filesystem>
#include <functional>

namespace tolka::ui {

// Asks the file manager on the bus (org.freedesktop.FileManager1.ShowItems) to show the item in
// its folder; when no file manager answers, hands the containing folder to open instead.
void showItemInFolder(const std::filesystem::path& path, QDBusConnection bus,
                      std::function<void(const std::filesystem::path&)> open);

}  // namespace tolka::ui
