// A status-notifier tray host for the end-to-end test. It owns the watcher's name on the test's
// session bus, so that the program shows its tray icon as a status-notifier item, and prints
// each tooltip the item shows, one per line: "tooltip: TITLE|SUBTITLE".
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

#include <cstdio>

namespace {

constexpr auto itemInterface = "org.kde.StatusNotifierItem";
constexpr auto itemPath = "/StatusNotifierItem";

// The names of the properties, the registration slots and the signals are the D-Bus member names
// that items look up, so renaming one here changes the bus interface.
class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  // Fixed at true, since an item may decline to use the tray when no host is registered.
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return items_; }

 public slots:
  // item_ is set before readToolTip() runs, because that call is addressed to it. Subscribing
  // before the first read means a change made in between still triggers another read.
  void RegisterStatusNotifierItem(const QString& service) {
    items_ << service;
    item_ = service;
    QDBusConnection::sessionBus().connect(item_, itemPath, itemInterface, QStringLiteral("NewToolTip"), this,
                                          SLOT(readToolTip()));
    emit StatusNotifierItemRegistered(service);
    readToolTip();
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierHostRegistered();

 private slots:
  // The ToolTip property is (icon name, icon pixmaps, title, subtitle).
  void readToolTip() {
    QDBusMessage get = QDBusMessage::createMethodCall(item_, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(itemInterface) << QStringLiteral("ToolTip");
    // Blocks until the item replies or the call times out. Both an error and a timeout give a type
    // other than ReplyMessage.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      std::fprintf(stderr, "status-notifier-host: cannot read the tooltip\n");
      return;
    }
    // Get wraps the property in a variant, and the structure inside is unpacked by hand in its
    // marshalled order.
    const QDBusArgument value = reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QString iconName, title, subtitle;
    value.beginStructure();
    value >> iconName;
    // The pixmaps are not used but must be read through to reach the title. An empty array skips
    // the loop.
    value.beginArray();
    while (!value.atEnd()) {
      int width = 0, height = 0;
      QByteArray pixels;
      value.beginStructure();
      value >> width >> height >> pixels;
      value.endStructure();
    }
    value.endArray();
    value >> title >> subtitle;
    value.endStructure();
    // An empty subtitle keeps the separator: title "A" alone prints "tooltip: A|".
    std::printf("tooltip: %s|%s\n", title.toUtf8().constData(), subtitle.toUtf8().constData());
    // Piped output is normally block-buffered, so without the flush the reader would wait for the
    // line.
    std::fflush(stdout);
  }

 private:
  QStringList items_;
  QString item_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Watcher watcher;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The object is exported before the name is claimed, so whoever sees the name appear can already
  // call it.
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "status-notifier-host: cannot own the watcher's name: %s\n",
                 bus.lastError().message().toUtf8().constData());
    return 1;
  }
  // Printed only once the name is owned, so a reader can wait for this line before starting the
  // program.
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "status_notifier_host.moc"
