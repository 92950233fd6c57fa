#pragma once
// Desktop notifications when files arrive while the window is not in front; a click on one
// brings the window forward.
#include "desktop/app_state.h"

#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolka::ui {

struct NotificationText {
  QString title;
  QString body;
};

// "Received photo.jpg from Pixel" / "Click to see it in Tolka."; or "Received 5 files from Pixel"
// with the first three names and "…".
NotificationText filesArrivedText(const desktop::Arrival& arrival);

class NotificationService;

class Notifications {
 public:
  // trayIcon: the program's tray icon, through which Windows shows them.
  Notifications(std::function<bool()> windowHasFocus, std::function<void()> showWindow, QSystemTrayIcon& trayIcon);
  ~Notifications();

  // Sets up the notification service unless TOLKA_HOME is set; a failure leaves
  // notifications off for the run.
  void setUp();
  void filesArrived(const desktop::Arrival& arrival);
  bool enabled() const { return enabled_; }

 private:
  std::function<bool()> windowHasFocus_;
  std::unique_ptr<NotificationService> service_;
  bool enabled_ = false;
};

}  // namespace tolka::ui
