/*
 * Starts the desktop program and ties the engine thread to the Qt user interface. tolka_app_main
 * checks for a display, sets up logging and QApplication, then hands over to Program, whose run
 * loads the controller and stays in Qt's event loop until the program closes. Data flows two ways:
 * snapshots from the engine pass through inbox_ to the window, while the controller's own requests
 * are queued onto the UI thread by onUi. A failure before the event loop starts goes to stderr and
 * gives exit status 1.
 */
#include "desktop/ui/entry.h"

#include "core/log.h"
#include "desktop/front_end.h"
#include "desktop/platform/linux/single_instance.h"
#include "desktop/settings.h"
#include "desktop/ui/accessibility.h"
#include "desktop/ui/engine.h"
#include "desktop/ui/instance_server.h"
#include "desktop/ui/notify.h"
#include "desktop/ui/root.h"
#include "desktop/ui/snapshot_inbox.h"
#include "desktop/ui/tray.h"
#include "shared_ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <dlfcn.h>
#include <iostream>
#include <string_view>

namespace tolka::ui {

namespace {

// The assets folder beside this library: data/assets.
QString assetsFolder() {
  // dladdr looks up which loaded binary holds tolka_app_main, so the folder follows the library
  // and not the working directory. The result is an empty string when the lookup fails.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&tolka_app_main), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral("assets"));
}

// Checked before QApplication is built, because Qt aborts the process when it cannot start a
// platform plugin. A variable set to an empty string does not count.
bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The desktop front end: the controller's requests arrive on the engine thread and run on the UI
// thread, in order.
class Program final : public QObject, public desktop::FrontEnd {
 public:
  // The callbacks read window_ when they are called, not here. Until the window has a state, the
  // tray gets an empty path as the save folder.
  explicit Program(bool hidden)
      : window_(*engine_, [] { return QSystemTrayIcon::isSystemTrayAvailable(); }),
        notifications_([this] { return window_.isActiveWindow(); }, [this] { window_.showWindow(); }),
        tray_(window_, *engine_, [this] { return window_.state() ? window_.state()->settings.saveDir : std::filesystem::path(); },
              hidden),
        server_([this] { window_.bringForward(); }),
        hidden_(hidden) {}

  // Resetting engine_ joins its thread. Left to member order it would go last, being declared
  // first. window_ and tray_ were built with *engine_, so their destructors must not use it.
  ~Program() override {
    // The controller goes first: nothing may reach the window once it is being taken apart.
    engine_.reset();
  }

  int run(desktop::Environment environment) {
    // Read now, because environment is moved away in the load below.
    const bool ownDataFolder = environment.tolkaHomeSet;
    prepareWindow(window_, hidden_);
    if (!hidden_) window_.showWindow(true);
    std::shared_ptr<const desktop::AppState> first;
    try {
      // Blocks the UI thread until the engine thread has loaded the controller or failed. The
      // listener leaves window_ alone and hands the snapshot to inbox_, whose callback renders it.
      first = engine_->load(*this, std::move(environment),
                            [this](std::shared_ptr<const desktop::AppState> state) { inbox_.post(std::move(state)); });
    } catch (const std::exception& e) {
      std::cerr << "tolka_desktop: " << e.what() << "\n";
      return 1;
    }
    notifications_.setUp();
    tray_.init();
    if (hidden_ && first->needsFirewallExplanation) {
      tray_.showWindow();
    } else if (hidden_ && !QSystemTrayIcon::isSystemTrayAvailable()) {
      // Without a tray a hidden window could never be found again.
      window_.showMinimized();
    }
    window_.render(first);
    engine_->startIfReady();
    // With a data folder of its own, any number of programs may run: nobody asks this one.
    if (!ownDataFolder) {
      server_.listen(QString::fromStdString(desktop::instanceSocketPath().string()));
    }
    return QApplication::exec();
  }

  void showWindow() override {
    onUi([this] { window_.showWindow(); });
  }
  void setTrayTooltip(const std::string& text) override {
    onUi([this, text = QString::fromStdString(text)] { tray_.setToolTip(text); });
  }
  void filesArrived(const std::string& phoneName, const std::vector<std::string>& fileNames) override {
    onUi([this, phoneName, fileNames] { notifications_.filesArrived(phoneName, fileNames); });
  }
  void showError(const std::string& title, const std::string& reason) override {
    onUi([this, title = QString::fromStdString(title), reason = QString::fromStdString(reason)] {
      window_.showError(title, reason);
    });
  }
  void closeProgram() override {
    onUi([this] {
      tray_.remove();
      window_.closeForGood();
      QApplication::quit();
    });
  }

 private:
  // Queued even when called from the UI thread, so work never runs inside the caller. It must own
  // what it uses, which is why the callers capture their strings by value.
  template <class Work>
  void onUi(Work work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
  }

  // Order matters: window_ and tray_ take *engine_ while being constructed. inbox_ refers to
  // window_, which is built after it, so nothing may be posted before the constructor ends.
  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
  SnapshotInbox inbox_{[this](std::shared_ptr<const desktop::AppState> state) { window_.render(std::move(state)); }};
  TolkaDesktop window_;
  Notifications notifications_;
  TolkaTray tray_;
  InstanceServer server_;
  bool hidden_;
};

}  // namespace

}  // namespace tolka::ui

int tolka_app_main(int argumentCount, const char* const* arguments) {
  using namespace tolka;
  bool hidden = false;
  for (int index = 0; index < argumentCount; ++index) {
    if (std::string_view(arguments[index]) == "--hidden") hidden = true;
  }
  if (!ui::displayAvailable()) {
    std::cerr << "tolka_desktop: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
    return 1;
  }
  desktop::Environment environment;
  try {
    environment = desktop::Environment::read();
    core::configureLogging({.folder = environment.dataFolder / "logs",
                            .fileLevel = spdlog::level::info,
                            .errorsLevel = spdlog::level::warn});
  } catch (const std::exception& e) {
    std::cerr << "tolka_desktop: " << e.what() << "\n";
    return 1;
  }
  // QApplication keeps references to the count and the array for its whole life, hence static
  // storage. Qt sees just the program name, not the caller's arguments.
  static int qtArgumentCount = 1;
  static char programName[] = "tolka_desktop";
  static char* qtArguments[] = {programName, nullptr};
  QApplication application(qtArgumentCount, qtArguments);
  QApplication::setApplicationName(QStringLiteral("Tolka"));
  QApplication::setOrganizationName(QStringLiteral("Tolka"));
  // Wayland desktops find the window's icon through the menu entry of this name.
  QApplication::setDesktopFileName(QStringLiteral("tolka"));
  // Closing the window must not end the event loop, as the program lives on in the tray;
  // closeProgram ends it.
  QApplication::setQuitOnLastWindowClosed(false);
  // English (United States) is the only language the program speaks.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  if (!ui::loadIconFont(QDir(ui::assetsFolder()).filePath(QStringLiteral("MaterialIcons-Regular.ttf")))) {
    core::logger(core::LogArea::controller).warn("The icon font is missing from {}", ui::assetsFolder().toStdString());
  }
  ui::applyTolkaTheme();
  ui::installAccessibility();
  // Declared after application, so its widgets are destroyed before QApplication is.
  ui::Program program(hidden);
  const int status = program.run(std::move(environment));
  core::flushLogs();
  return status;
}
