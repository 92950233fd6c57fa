/*
 * Shows notifications as messages of a tray icon that the caller owns and must keep alive. The
 * click handler is connected on construction, whatever setUp() later reports about message
 * support, and one handler serves every message.
 */
#include "desktop/ui/notification_service.h"

#include "core/log.h"
#include "desktop/ui/notify.h"
#include "shared_ui/logo.h"

namespace tolka::ui {

struct NotificationService::Native {
  QSystemTrayIcon& trayIcon;
  QMetaObject::Connection clicks;
};

NotificationService::NotificationService(QSystemTrayIcon& trayIcon, std::function<void()> clicked)
    : native_(std::make_unique<Native>(Native{trayIcon, {}})) {
  native_->clicks = QObject::connect(&trayIcon, &QSystemTrayIcon::messageClicked, &trayIcon, std::move(clicked));
}

// The connection's context is the tray icon, which can outlive this object; without the disconnect
// a later click would still run the handler.
NotificationService::~NotificationService() { QObject::disconnect(native_->clicks); }

bool NotificationService::setUp() {
  // Windows shows the tray icon's messages as toasts, attributed to the program itself.
  if (!QSystemTrayIcon::supportsMessages()) {
    core::logger(core::LogArea::controller).info("Notifications are off: this system shows no tray messages");
    return false;
  }
  return true;
}

void NotificationService::show(const NotificationText& text) {
  if (!native_->trayIcon.isVisible()) {
    core::logger(core::LogArea::controller).info("Notification dropped: the tray icon is not shown");
    return;
  }
  native_->trayIcon.showMessage(text.title, text.body, tolkaIcon());
}

}  // namespace tolka::ui
