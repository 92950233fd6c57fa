/*
 * Puts the program in the system tray and turns clicks there into window or program actions. The
 * constructor creates an empty menu; init() fills it, connects the signals and shows the icon.
 * Menu clicks reach onTrayMenuItemClick as string keys, while a left click on the icon goes
 * straight to showWindow.
 */
#include "desktop/ui/tray.h"

#include "core/log.h"
#include "desktop/ui/actions.h"
#include "desktop/ui/root.h"
#include "shared_ui/logo.h"

#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include <system_error>

namespace tolka::ui {

void openFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that already exists leaves error clear, so only a real failure stops the opening.
  std::filesystem::create_directories(folder, error);
  if (error) {
    core::logger(core::LogArea::controller).warn("Cannot create the save folder: {}", error.message());
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(folder.u16string())));
}

TolkaTray::TolkaTray(TolkaDesktop& window, Actions& actions, std::function<std::filesystem::path()> saveDir,
                     bool maximizeOnShow)
    : window_(window),
      actions_(actions),
      saveDir_(std::move(saveDir)),
      maximizeOnShow_(maximizeOnShow),
      menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName(QStringLiteral("trayMenu"));
}

// Defined here because the unique_ptr needs the complete QMenu, which the header only declares.
TolkaTray::~TolkaTray() = default;

void TolkaTray::init() {
  icon_.setIcon(tolkaIcon());
  icon_.setToolTip(QStringLiteral("Tolka"));
  const std::pair<const char*, const char*> items[] = {
      {"open", "Open Tolka"}, {"pair", "Pair a phone..."}, {"folder", "Open received files"}, {nullptr, nullptr},
      {"quit", "Quit Tolka"}};
  for (const auto& [key, label] : items) {
    if (!key) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(QString::fromUtf8(label));
    action->setObjectName(QString::fromLatin1(key));
    connect(action, &QAction::triggered, this, [this, key = QString::fromLatin1(key)] { onTrayMenuItemClick(key); });
  }
  // The icon does not own the menu. icon_ is declared after menu_, so it is destroyed first and
  // never points at a freed menu.
  icon_.setContextMenu(menu_.get());
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) showWindow();
  });
  icon_.show();
}

void TolkaTray::showWindow() {
  // The first show by any route spends the flag: starting from true, successive calls pass true,
  // false, false.
  const bool maximize = maximizeOnShow_;
  maximizeOnShow_ = false;
  window_.showWindow(maximize);
}

void TolkaTray::onTrayMenuItemClick(const QString& key) {
  if (key == QLatin1String("open")) {
    showWindow();
  } else if (key == QLatin1String("pair")) {
    actions_.dispatch(desktop::ShowPairingCode{});
    showWindow();
  } else if (key == QLatin1String("folder")) {
    openFolder(saveDir_());
  } else if (key == QLatin1String("quit")) {
    actions_.dispatch(desktop::Quit{});
  }
}

void TolkaTray::setToolTip(const QString& text) { icon_.setToolTip(text); }

QString TolkaTray::toolTip() const { return icon_.toolTip(); }

void TolkaTray::remove() { icon_.hide(); }

}  // namespace tolka::ui
