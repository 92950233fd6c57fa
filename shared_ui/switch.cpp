/*
 * Paints a check box as a sliding switch, while state, toggling and keyboard handling stay with
 * QCheckBox. The widget has one fixed size, and paintEvent() picks colours and thumb position from
 * isChecked() alone.
 */
#include "shared_ui/switch.h"

#include "shared_ui/theme.h"

#include <QPainter>

namespace tolka::ui {

namespace {
constexpr int trackWidth = 40;
constexpr int trackHeight = 22;
constexpr int thumbMargin = 3;
}  // namespace

Switch::Switch(QWidget* parent) : QCheckBox(parent) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(trackWidth, trackHeight);
}

// Makes the whole track clickable; QCheckBox would otherwise accept clicks only on its own
// indicator and label area, which isn't what is drawn here.
bool Switch::hitButton(const QPoint& position) const { return rect().contains(position); }

void Switch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF track(0, 0, trackWidth, trackHeight);
  painter.setBrush(isChecked() ? palette::accent : palette::raised);
  painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
  const qreal diameter = trackHeight - 2 * thumbMargin;
  // The thumb is 22 - 6 = 16 across, so it starts at 40 - 3 - 16 = 21 when on and at 3 when off.
  const qreal left = isChecked() ? trackWidth - thumbMargin - diameter : thumbMargin;
  painter.setBrush(isChecked() ? palette::onAccent : palette::muted);
  painter.drawEllipse(QRectF(left, thumbMargin, diameter, diameter));
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette::accentLight, 1));
    // Half a pixel inwards keeps the 1 wide ring inside the widget.
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), trackHeight / 2.0, trackHeight / 2.0);
  }
}

}  // namespace tolka::ui
