#include "desktop/ui/linux/show_item.h"

#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

namespace tolka::ui {
namespace {

// A file manager stand-in: records every call it gets and answers it.
class FileManagerStandIn : public QDBusVirtualObject {
 public:
  explicit FileManagerStandIn(QDBusConnection bus) : bus_(std::move(bus)) {}
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    calls.push_back(message);
    // An empty reply ends the call for the caller, which would otherwise wait for its timeout.
    // Returning true tells QtDBus that the message was dealt with.
    bus_.send(message.createReply());
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  std::vector<QDBusMessage> calls;

 private:
  QDBusConnection bus_;
};

// A session bus of the test's own, so no real file manager is asked.
class PrivateBus : public testing::Test {
 protected:
  QProcess daemon;
  QString address;

  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) GTEST_SKIP() << "needs dbus-daemon";
    // Without forking, the daemon stays our direct child and TearDown() can end it. It prints its
    // address on standard output, where the first line is read below.
    daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
  }
  void TearDown() override {
    // Runs after a skipped or failed SetUp() too, when these connections may never have been
    // opened.
    QDBusConnection::disconnectFromBus(QStringLiteral("tolka-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tolka-file-manager"));
    if (daemon.state() != QProcess::NotRunning) {
      daemon.terminate();
      daemon.waitForFinished(3000);
    }
  }
  QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address, name); }

  template <class Done>
  static void waitUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
};

TEST_F(PrivateBus, ShowItemsSelectsTheFileInItsFolder) {
  auto manager = connect(QStringLiteral("tolka-file-manager"));
  ASSERT_TRUE(manager.isConnected());
  FileManagerStandIn standIn(manager);
  ASSERT_TRUE(manager.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn));
  ASSERT_TRUE(manager.registerService(QStringLiteral("org.freedesktop.FileManager1")));

  std::vector<std::filesystem::path> opened;
  showItemInFolder("/home/ann/Tolka/beach day, 2.jpg", connect(QStringLiteral("tolka-client")),
                   [&](const std::filesystem::path& folder) { opened.push_back(folder); });
  waitUntil([&] { return !standIn.calls.empty(); });
  // Gives a second, unwanted call time to arrive before the calls are counted.
  test::settle();
  ASSERT_EQ(standIn.calls.size(), 1u);
  const QDBusMessage& call = standIn.calls[0];
  EXPECT_EQ(call.interface(), "org.freedesktop.FileManager1");
  EXPECT_EQ(call.member(), "ShowItems");
  ASSERT_EQ(call.arguments().size(), 2);
  // The path travels as a file URL: the space becomes %20 and the comma stays.
  EXPECT_EQ(call.arguments()[0].toStringList(), QStringList{"file:///home/ann/Tolka/beach%20day,%202.jpg"});
  EXPECT_EQ(call.arguments()[1].toString(), "");
  EXPECT_TRUE(opened.empty());
}

TEST_F(PrivateBus, WithoutAFileManagerTheFolderOpens) {
  std::vector<std::filesystem::path> opened;
  showItemInFolder("/home/ann/Tolka/a.jpg", connect(QStringLiteral("tolka-client")),
                   [&](const std::filesystem::path& folder) { opened.push_back(folder); });
  // With no service to answer, the callback gets the parent folder, /home/ann/Tolka for a.jpg in
  // it.
  waitUntil([&] { return !opened.empty(); });
  EXPECT_EQ(opened, std::vector<std::filesystem::path>{"/home/ann/Tolka"});
}

}  // namespace
}  // namespace tolka::ui
