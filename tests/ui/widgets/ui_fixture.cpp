/*
 * Drives widgets without a user by turning the event loop by hand, sending input straight to a
 * widget and answering dialogs from a timer. Input goes through sendEvent, so its handlers have
 * run when the helper returns, while work they queue needs settle(). whenModalShown must be called
 * before the dialog opens, because a dialog run with exec() blocks its caller.
 */
#include "tests/ui/widgets/ui_fixture.h"

#include "shared_ui/theme.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace tolka::test {

void settle() {
  // Zero-time timers may fire a turn later than posted events; a few turns catch both.
  QElapsedTimer clock;
  clock.start();
  do {
    // Deferred deletes are sent explicitly because processEvents alone does not carry them out
    // when no event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (clock.elapsed() < 30);
}

void click(QWidget* widget, QPoint at) {
  const QPointF local(at);
  const QPointF global = widget->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  // The buttons argument is the state after the event, hence none on release.
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void pressKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void whenModalShown(std::function<void(QWidget* dialog)> action) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) modal = QApplication::activePopupWidget();
    if (!modal) return;
    // Stopped before the action, which may run an event loop of its own in which another tick
    // would start it twice.
    poll->stop();
    poll->deleteLater();
    action(modal);
  });
  poll->start(10);
}

}  // namespace tolka::test
