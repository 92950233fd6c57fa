#pragma once
// The tray icon: "Tolka" as tooltip, a left click shows the window, a right click opens the menu.
#include <QObject>
#include <QSystemTrayIcon>

#include <filesystem>
#include <functional>
#include <memory>

class QMenu;

namespace tolka::ui {

class Actions;
class TolkaDesktop;

class TolkaTray : public QObject {
 public:
  // saveDir: the current save folder, for "Open received files".
  TolkaTray(TolkaDesktop& window, Actions& actions, std::function<std::filesystem::path()> saveDir,
            bool maximizeOnShow);
  ~TolkaTray() override;

  void init();
  // Maximized the first time when the program started hidden; then shown and focused.
  void showWindow();
  // Acts on the menu key: "open", "pair", "folder" or "quit"; any other does nothing.
  void onTrayMenuItemClick(const QString& key);
  void setToolTip(const QString& text);
  QString toolTip() const;
  void remove();

  bool maximizeOnShow() const { return maximizeOnShow_; }
  QMenu& menu() { return *menu_; }
  QSystemTrayIcon& icon() { return icon_; }

 private:
  TolkaDesktop& window_;
  Actions& actions_;
  std::function<std::filesystem::path()> saveDir_;
  bool maximizeOnShow_;
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon icon_;
};

// Creates the folder (with its parents) when missing and opens it in the file manager.
void openFolder(const std::filesystem::path& folder);

}  // namespace tolka::ui
