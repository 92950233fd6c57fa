#pragma once
// The desktop's notification service: the freedesktop service on the session bus on Linux, the
// tray icon's messages on Windows.
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace tolka::ui {

struct NotificationText;

class NotificationService {
 public:
  // trayIcon: the program's tray icon, which shows the messages on Windows.
  NotificationService(QSystemTrayIcon& trayIcon, std::function<void()> clicked);
  ~NotificationService();

  // False, with the reason logged, when there is no service to show notifications.
  bool setUp();
  // A notification the service refuses is dropped, with a log line.
  void show(const NotificationText& text);

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace tolka::ui
