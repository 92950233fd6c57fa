/*
 * Sends notifications through the desktop's notification server on the session bus and reports
 * clicks on them. Setting up checks that a server answers and subscribes to its action signal.
 * Showing one is asynchronous: the id arrives in the reply and is remembered in the listener,
 * which lets only remembered ids reach the click callback, as the signal also reports other
 * programs' notifications.
 */
#include "desktop/ui/notification_service.h"

#include "core/log.h"
#include "desktop/ui/notify.h"
#include "shared_ui/logo.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSet>
#include <QVariantMap>

namespace tolka::ui {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

// The bus names the slot for its signal, so the receiver needs meta-object slots.
class ActionListener : public QObject {
  Q_OBJECT

 public:
  explicit ActionListener(std::function<void()> clicked) : clicked_(std::move(clicked)) {}
  QSet<uint> shown;

 public slots:
  void onActionInvoked(uint id, const QString& action) {
    // By the notification standard, "default" is the action invoked by a click on the notification
    // itself.
    if (shown.contains(id) && action == QLatin1String("default")) clicked_();
  }

 private:
  std::function<void()> clicked_;
};

}  // namespace

// The listener is also parent and context of the reply watchers, so destroying it ends replies
// still under way before they can touch the service.
struct NotificationService::Native {
  ActionListener listener;
};

NotificationService::NotificationService(QSystemTrayIcon&, std::function<void()> clicked)
    : native_(new Native{ActionListener(std::move(clicked))}) {}

NotificationService::~NotificationService() = default;

bool NotificationService::setUp() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    core::logger(core::LogArea::controller).info("Notifications are off: no session bus");
    return false;
  }
  QDBusInterface server(service, path, service, bus);
  // This call waits for the answer, unlike the one in show, because the result decides whether
  // notifications are offered at all.
  const QDBusMessage reply = server.call(QStringLiteral("GetServerInformation"));
  if (reply.type() == QDBusMessage::ErrorMessage) {
    core::logger(core::LogArea::controller).info("Notifications are off: {}", reply.errorMessage().toStdString());
    return false;
  }
  bus.connect(service, path, service, QStringLiteral("ActionInvoked"), &native_->listener,
              SLOT(onActionInvoked(uint, QString)));
  return true;
}

void NotificationService::show(const NotificationText& text) {
  QDBusInterface server(service, path, service, QDBusConnection::sessionBus());
  // Actions are a flat list of pairs, each a key followed by its label.
  const QStringList actions{QStringLiteral("default"), QStringLiteral("Show")};
  // The icon by its theme name, and the menu entry that lets the desktop group and configure them.
  const QString id = QString::fromLatin1(tolkaAppId);
  const QVariantMap hints{{QStringLiteral("desktop-entry"), id}};
  // The 0 asks for a new notification instead of replacing an earlier one, and -1 leaves the
  // display time to the server.
  const QDBusPendingCall call = server.asyncCall(QStringLiteral("Notify"), QStringLiteral("Tolka"), uint(0), id,
                                                 text.title, text.body, actions, hints, -1);
  auto* watcher = new QDBusPendingCallWatcher(call, &native_->listener);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &native_->listener,
                   [this](QDBusPendingCallWatcher* finished) {
                     const QDBusPendingReply<uint> reply = *finished;
                     if (reply.isError()) {
                       core::logger(core::LogArea::controller)
                           .info("Notification refused: {}", reply.error().message().toStdString());
                     } else {
                       // The id is chosen by the server, so it is known only now.
                       native_->listener.shown.insert(reply.value());
                     }
                     finished->deleteLater();
                   });
}

}  // namespace tolka::ui

#include "notification_service.moc"
