/*
 * Starts the desktop program and keeps its window, tray and notifications in step with the
 * controller. start() prepares the window, loads the controller and presents the first snapshot
 * itself; states handed to the callback it gives load() go to the inbox, which calls present().
 * present() renders the window and then carries out one-off requests, using shownArrival_,
 * shownError_ and raised_ to tell new ones from those already met. Once a snapshot reports the
 * stopped stage, ended_ makes later calls to present() return at once.
 */
#include "desktop/ui/program.h"

#include "core/log.h"
#include "desktop/ui/accessibility.h"
#include "shared_ui/logo.h"
#include "shared_ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QSystemTrayIcon>

#include <iostream>
#include <string_view>

namespace tolka::ui {

// The match is exact, so "--hidden=1" does not count, and index 0 is compared like the rest.
bool hiddenStart(int argumentCount, const char* const* arguments) {
  for (int index = 0; index < argumentCount; ++index) {
    if (std::string_view(arguments[index]) == "--hidden") return true;
  }
  return false;
}

desktop::Environment programEnvironment() {
  desktop::Environment environment = desktop::Environment::read();
  // The log folder lies inside the data folder, so the environment has to be read before logging
  // is configured.
  core::configureLogging({.folder = environment.dataFolder / "logs",
                          .fileLevel = spdlog::level::info,
                          .errorsLevel = spdlog::level::warn});
  return environment;
}

void setUpApplication(const QString& assetsFolder) {
  QApplication::setApplicationName(QStringLiteral("Tolka"));
  QApplication::setOrganizationName(QStringLiteral("Tolka"));
  // Wayland desktops find the window's icon through the menu entry of this name.
  QApplication::setDesktopFileName(QString::fromLatin1(tolkaAppId));
  // Hiding or closing the window must not end the event loop; present() calls quit() itself when
  // the controller has stopped.
  QApplication::setQuitOnLastWindowClosed(false);
  // English (United States) is the only language the program speaks.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // A font that fails to load is only logged, and the program goes on without it.
  if (!loadIconFont(QDir(assetsFolder).filePath(QStringLiteral("MaterialIcons-Regular.ttf")))) {
    core::logger(core::LogArea::controller).warn("The icon font is missing from {}", assetsFolder.toStdString());
  }
  applyTolkaTheme();
  installAccessibility();
}

// Members are built in the order the class declares them: engine_ exists before the window and
// tray take a reference to it, and tray_ before its icon is asked for. The tray's folder function
// gives an empty path until the window has received its first snapshot.
Program::Program(bool hidden)
    : window_(*engine_, [] { return QSystemTrayIcon::isSystemTrayAvailable(); }),
      tray_(window_, *engine_, [this] { return window_.state() ? window_.state()->settings.saveDir : std::filesystem::path(); },
            hidden),
      notifications_([this] { return window_.frame().hasFocus(); }, [this] { window_.showWindow(); }, tray_.icon()),
      hidden_(hidden) {}

Program::~Program() {
  // The controller goes first: nothing may reach the window once it is being taken apart.
  engine_.reset();
}

bool Program::start(desktop::Environment environment) {
  prepareWindow(window_, hidden_);
  if (!hidden_) window_.showWindow(true);
  std::shared_ptr<const desktop::AppState> first;
  try {
    first = engine_->load(std::move(environment),
                          [this](std::shared_ptr<const desktop::AppState> state) { inbox_.post(std::move(state)); });
  } catch (const std::exception& e) {
    std::cerr << "tolka_desktop: " << e.what() << "\n";
    return false;
  }
  notifications_.setUp();
  tray_.init();
  // The firewall explanation needs the user's attention, so it overrides a hidden start.
  if (hidden_ && first->needsFirewallExplanation) {
    tray_.showWindow();
  } else if (hidden_ && !QSystemTrayIcon::isSystemTrayAvailable()) {
    // Without a tray a hidden window could never be found again.
    window_.frame().minimize();
  }
  // The first snapshot is on screen before the controller is asked to start, so what follows is an
  // update of a window already filled.
  present(first);
  engine_->dispatch(desktop::StartIfReady{});
  return true;
}

void Program::present(std::shared_ptr<const desktop::AppState> state) {
  // A snapshot may still arrive after the end; it must not touch a tray icon and window that are
  // already gone.
  if (ended_) return;
  const desktop::AppState& shown = *state;
  window_.render(state);
  if (const QString tooltip = QString::fromStdString(shown.trayTooltip); tooltip != tray_.toolTip()) {
    tray_.setToolTip(tooltip);
  }
  desktop::actOnNew(shown.arrivals, shownArrival_, [this](const desktop::Arrival& arrival) {
    notifications_.filesArrived(arrival);
  });
  desktop::actOnNew(shown.errors, shownError_, [this](const desktop::ShownError& error) {
    window_.showError(QString::fromStdString(error.title), QString::fromStdString(error.reason));
  });
  // raiseWindow works as a rising counter: with raised_ at 2, a snapshot carrying 3 shows the
  // window once, and later snapshots still carrying 3 leave it alone.
  if (shown.raiseWindow > raised_) {
    raised_ = shown.raiseWindow;
    window_.showWindow();
  }
  if (shown.quitting == desktop::QuitStage::stopped) {
    // Set before the tray and window are taken down, so that a snapshot delivered meanwhile is
    // ignored.
    ended_ = true;
    tray_.remove();
    window_.closeForGood();
    QApplication::quit();
  }
}

}  // namespace tolka::ui
