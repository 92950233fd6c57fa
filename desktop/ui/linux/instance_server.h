#pragma once
// Listens for later starts of the program, which ask this one to show its window.
#include <QLocalServer>

#include <functional>

namespace tolka::ui {

class InstanceServer : public QObject {
 public:
  explicit InstanceServer(std::function<void()> onShow);
  // False when the socket cannot be opened; later starts then find nobody and simply end.
  bool listen(const QString& path);

 private:
  std::function<void()> onShow_;
  QLocalServer server_;
};

}  // namespace tolka::ui
