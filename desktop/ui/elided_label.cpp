#include "desktop/ui/elided_label.h"

namespace tolka::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
  if (text == full_) return;
  full_ = text;
  setToolTip(text);
  updateGeometry();
  elide();
}

// Asks for the whole text, and gives way down to nothing.
QSize ElidedLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  return {fontMetrics().horizontalAdvance(full_) + margins.left() + margins.right() + 2, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  // Before the first layout the width is unknown: the whole text, which the layout then cuts.
  const int width = contentsRect().width();
  setText(width > 0 ? fontMetrics().elidedText(full_, Qt::ElideRight, width) : full_);
}

}  // namespace tolka::ui
