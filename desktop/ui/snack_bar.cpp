/*
 * Shows one message at a time over its parent window, which must not be null, and watches that
 * window's resize events to stay centred near its bottom edge.
 */
#include "desktop/ui/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace tolka::ui {

SnackBar::SnackBar(QWidget* window) : QFrame(window) {
  setObjectName(QStringLiteral("snackBar"));
  setProperty("surface", QStringLiteral("snack"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 14, 20, 14);
  label_ = new QLabel;
  label_->setObjectName(QStringLiteral("snackText"));
  label_->setWordWrap(true);
  row->addWidget(label_);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
  window->installEventFilter(this);
  hide();
}

void SnackBar::showMessage(const QString& text, int milliseconds) {
  label_->setText(text);
  place();
  show();
  raise();
  // Starting a running timer restarts it, so a new message gets its full time.
  timer_.start(milliseconds);
}

QString SnackBar::text() const { return label_->text(); }

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) place();
  // The window still has to handle the event itself.
  return false;
}

void SnackBar::place() {
  const QWidget* window = parentWidget();
  const int width = std::min(560, window->width() - 48);
  // The label's width is set before adjustSize so the height fits the wrapped text. In a window
  // 500 wide the bar is 452 and the label 412.
  label_->setFixedWidth(width - 40);
  adjustSize();
  setFixedWidth(width);
  move((window->width() - width) / 2, window->height() - height() - 24);
}

}  // namespace tolka::ui
