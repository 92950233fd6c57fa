#include "tests/ui/widgets/ui_fixture.h"

#include "shared_ui/theme.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace tolka::test {

Phone phone(const std::string& id, const std::string& name, const std::string& platform) {
  Phone result;
  result.id = id;
  result.name = name;
  result.platform = platform;
  return result;
}

std::shared_ptr<desktop::AppState> readyState(std::vector<Phone> phones, const std::vector<std::string>& files) {
  auto state = std::make_shared<desktop::AppState>();
  state->name = "studio-desktop";
  state->status = desktop::ReceiverStatus::ready;
  state->devices = std::move(phones);
  auto list = std::make_shared<std::vector<desktop::LibraryFile>>();
  for (const auto& name : files) {
    desktop::LibraryFile file;
    file.file = std::filesystem::path("/saved") / name;
    file.name = name;
    file.size = 1000;
    list->push_back(file);
  }
  state->files = list;
  state->libraryLoaded = true;
  return state;
}

void settle() {
  // Zero-time timers may fire a turn later than posted events; a few turns catch both.
  QElapsedTimer clock;
  clock.start();
  do {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (clock.elapsed() < 30);
}

void whenModalShown(std::function<void(QWidget* dialog)> action) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) modal = QApplication::activePopupWidget();
    if (!modal) return;
    poll->stop();
    poll->deleteLater();
    action(modal);
  });
  poll->start(10);
}

}  // namespace tolka::test
