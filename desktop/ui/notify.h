#pragma once
// Desktop notifications when files arrive while the window is not in front; a click on one
// brings the window forward. On Linux they go to the freedesktop notification service.
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace tolka::ui {

struct NotificationText {
  QString title;
  QString body;
};

// "Received photo.jpg from Pixel" / "Click to see it in Tolka."; or "Received 5 files from Pixel"
// with the first three names and "…".
NotificationText filesArrivedText(const std::string& phoneName, const std::vector<std::string>& fileNames);

class Notifications : public QObject {
  Q_OBJECT

 public:
  Notifications(std::function<bool()> windowHasFocus, std::function<void()> showWindow);

  // Connects to the notification service unless TOLKA_HOME is set; a failure leaves
  // notifications off for the run.
  void setUp();
  void filesArrived(const std::string& phoneName, const std::vector<std::string>& fileNames);
  bool enabled() const { return enabled_; }

 private slots:
  void onActionInvoked(uint id, const QString& action);

 private:
  std::function<bool()> windowHasFocus_;
  std::function<void()> showWindow_;
  bool enabled_ = false;
  QSet<uint> shown_;
};

}  // namespace tolka::ui
