/*
 * Words the notification for arrived files and passes it to the service. setUp has to succeed
 * first: until then enabled_ is false, and arrivals are dropped rather than kept for later.
 */
#include "desktop/ui/notify.h"

#include "desktop/settings.h"
#include "desktop/ui/notification_service.h"

#include <QStringList>

namespace tolka::ui {

NotificationText filesArrivedText(const desktop::Arrival& arrival) {
  const QString phone = QString::fromStdString(arrival.phoneName);
  // The check for names guards front(), which must not be called on an empty list.
  if (arrival.fileCount == 1 && !arrival.firstNames.empty()) {
    return {QStringLiteral("Received ") + QString::fromStdString(arrival.firstNames.front()) + " from " + phone,
            QStringLiteral("Click to see it in Tolka.")};
  }
  QStringList firstNames;
  for (const std::string& name : arrival.firstNames) firstNames << QString::fromStdString(name);
  QString body = firstNames.join(QStringLiteral(", "));
  // The ellipsis stands for files that are not named: 5 files with 3 names give “a, b, c…”, 3
  // files with 3 names give “a, b, c”.
  if (arrival.fileCount > arrival.firstNames.size()) body += QStringLiteral("…");
  return {QStringLiteral("Received %1 files from ").arg(arrival.fileCount) + phone, body};
}

Notifications::Notifications(std::function<bool()> windowHasFocus, std::function<void()> showWindow,
                             QSystemTrayIcon& trayIcon)
    : windowHasFocus_(std::move(windowHasFocus)),
      service_(std::make_unique<NotificationService>(trayIcon, std::move(showWindow))) {}

Notifications::~Notifications() = default;

void Notifications::setUp() {
  if (desktop::tolkaHomeSet()) return;
  enabled_ = service_->setUp();
}

void Notifications::filesArrived(const desktop::Arrival& arrival) {
  if (!enabled_ || windowHasFocus_()) return;
  service_->show(filesArrivedText(arrival));
}

}  // namespace tolka::ui
