#include "desktop/ui/notify.h"

#include "desktop/settings.h"
#include "desktop/ui/notification_service.h"

#include <QStringList>

namespace tolka::ui {

NotificationText filesArrivedText(const std::string& phoneName, const std::vector<std::string>& fileNames) {
  const QString phone = QString::fromStdString(phoneName);
  if (fileNames.size() == 1) {
    return {QStringLiteral("Received ") + QString::fromStdString(fileNames.front()) + " from " + phone,
            QStringLiteral("Click to see it in Tolka.")};
  }
  QStringList firstNames;
  for (std::size_t index = 0; index < fileNames.size() && index < 3; ++index) {
    firstNames << QString::fromStdString(fileNames[index]);
  }
  QString body = firstNames.join(QStringLiteral(", "));
  if (fileNames.size() >= 4) body += QStringLiteral("…");
  return {QStringLiteral("Received %1 files from ").arg(fileNames.size()) + phone, body};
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

void Notifications::filesArrived(const std::string& phoneName, const std::vector<std::string>& fileNames) {
  if (!enabled_ || windowHasFocus_()) return;
  service_->show(filesArrivedText(phoneName, fileNames));
}

}  // namespace tolka::ui
