/*
 * Shows a file to the user on Linux, either picked out in its folder by the file manager on the
 * session bus or opened directly through xdg-open. The bus call is asynchronous, so the function
 * returns before the outcome is known, and the fallback to the containing folder runs later from
 * the reply handler. The opener is handed in as a function, which keeps the bus logic independent
 * of xdg-open.
 */
#include "desktop/ui/file_manager.h"
#include "desktop/ui/linux/show_item.h"

#include "core/log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QUrl>

namespace tolka::ui {

namespace {

void openWithDesktop(const std::filesystem::path& path) {
  if (!QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdU16String(path.u16string())})) {
    core::logger(core::LogArea::library).warn("cannot start xdg-open");
  }
}

}  // namespace

void showItemInFolder(const std::filesystem::path& path, QDBusConnection bus,
                      std::function<void(const std::filesystem::path&)> open) {
  const auto folder = path.parent_path();
  // Without a bus there is nobody to ask, so the folder is opened at once, before this function
  // returns.
  if (!bus.isConnected()) {
    open(folder);
    return;
  }
  auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                             QStringLiteral("/org/freedesktop/FileManager1"),
                                             QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(QString::fromStdU16String(path.u16string())).toString(QUrl::FullyEncoded)}
       << QString();
  // The 5000 ms limit also turns a silent file manager into an error, so the fallback does not
  // wait longer than that.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  // The handler owns copies of the folder and the opener, because this function has long returned
  // when it runs. The watcher frees itself there.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [watcher, folder, open = std::move(open)] {
                     watcher->deleteLater();
                     if (!watcher->isError()) return;
                     core::logger(core::LogArea::library)
                         .info("no file manager on the bus ({}); opening the folder",
                               watcher->error().name().toStdString());
                     open(folder);
                   });
}

void revealInFileManager(const std::filesystem::path& path, bool select) {
  if (select) {
    showItemInFolder(path, QDBusConnection::sessionBus(), openWithDesktop);
  } else {
    openWithDesktop(path);
  }
}
}  // namespace tolka::ui
