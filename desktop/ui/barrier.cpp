#include "desktop/ui/barrier.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tolka::ui {

namespace {

constexpr int windowMargin = 24;
const QColor barrierColour(0, 0, 0, 0xB3);

}  // namespace

Barrier::Barrier(QWidget* parent) : QWidget(parent) {}

void Barrier::setContent(QWidget* content, QSize maximum) {
  if (content_) {
    content_->removeEventFilter(this);
    // Later: the click that led here may still be running inside the old card.
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  maximum_ = maximum;
  if (content_) {
    content_->setParent(this);
    content_->installEventFilter(this);
    content_->show();
    if (isVisible()) focusContent();
  }
  placeContent();
}

void Barrier::focusContent() {
  // A card that chose where its keyboard goes keeps that; others start on their first control.
  QWidget* focus = QApplication::focusWidget();
  if (focus && content_->isAncestorOf(focus)) return;
  for (QWidget* child : content_->findChildren<QWidget*>()) {
    if (child->focusPolicy() & Qt::TabFocus && child->isVisibleTo(content_) && child->isEnabled()) {
      child->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  content_->setFocus(Qt::OtherFocusReason);
}

void Barrier::cover() {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  placeContent();
}

void Barrier::placeContent() {
  if (!content_) return;
  const int width = std::max(0, std::min(maximum_.width(), this->width() - 2 * windowMargin));
  // An expanding card takes all the height it may; others their own.
  const bool fill = content_->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag;
  const int natural = fill                            ? maximum_.height()
                      : content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                                      : content_->sizeHint().height();
  const int height = std::max(0, std::min({natural, maximum_.height(), this->height() - 2 * windowMargin}));
  content_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void Barrier::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), barrierColour);
}

void Barrier::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Presses on the card's own background arrive here too; only those beside it count.
  if (content_ && content_->geometry().contains(event->position().toPoint())) return;
  if (onClick_) onClick_();
}

void Barrier::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (content_) focusContent();
}

void Barrier::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && onClick_) {
    event->accept();
    onClick_();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Barrier::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeContent();
}

bool Barrier::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::LayoutRequest) placeContent();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tolka::ui
