/*
 * Draws a three-quarter ring whose start follows a looping animation from 0 to 360 degrees,
 * started on show and stopped on hide.
 */
#include "desktop/ui/spinner.h"

#include "shared_ui/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tolka::ui {

Spinner::Spinner(int diameter, double stroke, QWidget* parent)
    : QWidget(parent), stroke_(stroke), turn_(new QVariantAnimation(this)) {
  setFixedSize(diameter, diameter);
  turn_->setStartValue(0);
  turn_->setEndValue(360);
  turn_->setLoopCount(-1);
  connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    angle_ = value.toInt();
    update();
  });
}

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Tests and screenshots turn animations off: the arc then stands still.
  const int duration = animationDuration(1000);
  if (duration <= 0) return;
  turn_->setDuration(duration);
  turn_->start();
}

void Spinner::hideEvent(QHideEvent* event) {
  turn_->stop();
  QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(palette::accent, stroke_);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Half of the pen's width falls outside the path, so the circle shrinks by that much plus half a
  // pixel: a stroke of 2.5 gives 1.75.
  const double inset = stroke_ / 2 + 0.5;
  const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock: 90 is the
  // top, and a growing angle_ turns the arc clockwise.
  painter.drawArc(circle, (90 - angle_) * 16, -270 * 16);
}

}  // namespace tolka::ui
