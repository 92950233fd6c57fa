#pragma once
// The desktop program on the UI thread: the controller behind its engine thread, the window, the
// tray and the notifications. The platform's entry makes the application object and runs it.
#include "desktop/front_end.h"
#include "desktop/settings.h"
#include "desktop/ui/engine.h"
#include "desktop/ui/notify.h"
#include "desktop/ui/root.h"
#include "desktop/ui/snapshot_inbox.h"
#include "desktop/ui/tray.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tolka::ui {

// "--hidden" among the arguments: the program starts in the tray.
bool hiddenStart(int argumentCount, const char* const* arguments);

// The environment, with the logs going to the data folder. Throws when there is no data folder.
desktop::Environment programEnvironment();

// What the whole application shares, set before the first window: its names, the one locale,
// the icon font from the assets folder and the theme.
void setUpApplication(const QString& assetsFolder);

class Program final : public QObject, public desktop::FrontEnd {
 public:
  explicit Program(bool hidden);
  ~Program() override;

  // Loads the controller and brings up the window, tray and notifications, then lets the
  // controller start. False, with the reason on standard error, when loading failed.
  bool start(desktop::Environment environment);

  TolkaDesktop& window() { return window_; }

  void showWindow() override;
  void setTrayTooltip(const std::string& text) override;
  void filesArrived(const std::string& phoneName, const std::vector<std::string>& fileNames) override;
  void showError(const std::string& title, const std::string& reason) override;
  void closeProgram() override;

 private:
  template <class Work>
  void onUi(Work work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
  }

  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
  SnapshotInbox inbox_{[this](std::shared_ptr<const desktop::AppState> state) { window_.render(std::move(state)); }};
  TolkaDesktop window_;
  TolkaTray tray_;
  Notifications notifications_;
  bool hidden_;
};

}  // namespace tolka::ui
