#pragma once
// The desktop program on the UI thread: the controller behind its engine thread, the window, the
// tray and the notifications. The platform's entry makes the application object and runs it.
#include "desktop/settings.h"
#include "desktop/ui/engine.h"
#include "desktop/ui/notify.h"
#include "desktop/ui/root.h"
#include "desktop/ui/snapshot_inbox.h"
#include "desktop/ui/tray.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace tolka::ui {

// "--hidden" among the arguments: the program starts in the tray.
bool hiddenStart(int argumentCount, const char* const* arguments);

// The environment, with the logs going to the data folder. Throws when there is no data folder.
desktop::Environment programEnvironment();

// What the whole application shares, set before the first window: its names, the one locale,
// the icon font from the assets folder and the theme.
void setUpApplication(const QString& assetsFolder);

class Program final : public QObject {
 public:
  explicit Program(bool hidden);
  ~Program() override;

  // Loads the controller and brings up the window, tray and notifications, then lets the
  // controller start. False, with the reason on standard error, when loading failed.
  bool start(desktop::Environment environment);

  TolkaDesktop& window() { return window_; }

 private:
  // Renders the snapshot and does, once each, what it asks beyond the screens: the tray's
  // tooltip, notifications, errors, raising the window and ending the program.
  void present(std::shared_ptr<const desktop::AppState> state);

  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
  SnapshotInbox inbox_{[this](std::shared_ptr<const desktop::AppState> state) { present(std::move(state)); }};
  TolkaDesktop window_;
  TolkaTray tray_;
  Notifications notifications_;
  bool hidden_;
  std::uint64_t shownArrival_ = 0;
  std::uint64_t shownError_ = 0;
  std::uint64_t raised_ = 0;
  bool ended_ = false;
};

}  // namespace tolka::ui
