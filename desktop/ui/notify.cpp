/*
 * Asks the session bus once, in setUp, whether a notification service answers, and only then sets
 * enabled_; until that happens filesArrived does nothing. Each notification is sent without
 * waiting, and the id in the service's answer goes into shown_. A click comes back as a bus signal
 * carrying an id, which is checked against shown_ before the window is brought up.
 */
#include "desktop/ui/notify.h"

#include "core/log.h"
#include "desktop/settings.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

namespace tolka::ui {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

// One file puts its name in the title. Two files give both names in the body, five give the first
// three and "…", and an empty list gives "Received 0 files from" with an empty body.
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
  // Three names are still the complete list, so the mark starts at four.
  if (fileNames.size() >= 4) body += QStringLiteral("…");
  // arg() fills the literal before the phone name is appended, so a "%1" inside a name stays as it
  // is.
  return {QStringLiteral("Received %1 files from ").arg(fileNames.size()) + phone, body};
}

Notifications::Notifications(std::function<bool()> windowHasFocus, std::function<void()> showWindow)
    : windowHasFocus_(std::move(windowHasFocus)), showWindow_(std::move(showWindow)) {}

void Notifications::setUp() {
  if (desktop::tolkaHomeSet()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    core::logger(core::LogArea::controller).info("Notifications are off: no session bus");
    return;
  }
  QDBusInterface server(service, path, service, bus);
  // A blocking call, used only to learn whether anything answers under that name.
  const QDBusMessage reply = server.call(QStringLiteral("GetServerInformation"));
  if (reply.type() == QDBusMessage::ErrorMessage) {
    core::logger(core::LogArea::controller).info("Notifications are off: {}", reply.errorMessage().toStdString());
    return;
  }
  // SLOT matches by text, so the slot must stay declared under "slots" with exactly these
  // parameter types.
  bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
              SLOT(onActionInvoked(uint, QString)));
  enabled_ = true;
}

void Notifications::filesArrived(const std::string& phoneName, const std::vector<std::string>& fileNames) {
  if (!enabled_ || windowHasFocus_()) return;
  const NotificationText text = filesArrivedText(phoneName, fileNames);
  QDBusInterface server(service, path, service, QDBusConnection::sessionBus());
  // Pairs of key and label; onActionInvoked compares the key "default".
  const QStringList actions{QStringLiteral("default"), QStringLiteral("Show")};
  // D-Bus arguments are typed, hence uint(0) and not a plain 0: it asks for a new notification
  // instead of replacing one. The -1 leaves the display time to the service.
  const QDBusPendingCall call = server.asyncCall(QStringLiteral("Notify"), QStringLiteral("Tolka"), uint(0),
                                                 QString(), text.title, text.body, actions, QVariantMap(), -1);
  auto* watcher = new QDBusPendingCallWatcher(call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    const QDBusPendingReply<uint> reply = *finished;
    // A notification the service refuses is dropped.
    if (reply.isError()) {
      core::logger(core::LogArea::controller).info("Notification refused: {}", reply.error().message().toStdString());
    } else {
      // The id is known only now, when the answer has arrived.
      shown_.insert(reply.value());
    }
    finished->deleteLater();
  });
}

// The signal may concern another program's notification, so unknown ids are ignored.
void Notifications::onActionInvoked(uint id, const QString& action) {
  if (!shown_.contains(id) || action != QLatin1String("default")) return;
  showWindow_();
}

}  // namespace tolka::ui
