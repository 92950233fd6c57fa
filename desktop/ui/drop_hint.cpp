/*
 * Paints a veil with a rounded frame over its whole area and centres an icon, a title and a note
 * on it. The constructor leaves the title empty and render fills it from the paired phones in the
 * state, so render has to run before the hint says where a drop goes.
 */
#include "desktop/ui/drop_hint.h"

#include "shared_ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolka::ui {

DropHint::DropHint(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dropHint"));
  // Never in the way of the drag it describes.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(48, 48, 48, 48);
  column->setSpacing(16);
  column->addStretch(1);
  column->addWidget(iconLabel(Icon::sendToMobile, 64, palette::accent), 0, Qt::AlignHCenter);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("dropHintTitle"));
  setTextStyle(title_, TextStyle::smallHeadline);
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  note_ = new QLabel(QStringLiteral("It arrives when Tolka is open on the phone."));
  note_->setObjectName(QStringLiteral("dropHintNote"));
  setTextStyle(note_, TextStyle::muted);
  note_->setAlignment(Qt::AlignCenter);
  column->addWidget(note_);
  column->addStretch(1);
}

void DropHint::render(const desktop::AppState& state) {
  const auto& phones = state.devices;
  if (phones.empty()) {
    title_->setText(QStringLiteral("Pair a phone first"));
  } else if (phones.size() == 1) {
    // A single phone is named as the target; with two or more, no name is given.
    title_->setText(QStringLiteral("Drop to send to ") + QString::fromStdString(phones.front().name));
  } else {
    title_->setText(QStringLiteral("Drop to send to a phone"));
  }
  // Without a phone nothing can arrive, so the note goes.
  note_->setVisible(!phones.empty());
}

void DropHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor veil = palette::background;
  veil.setAlpha(0xCC);
  painter.fillRect(rect(), veil);
  painter.setPen(QPen(palette::accent, 2));
  painter.setBrush(Qt::NoBrush);
  // The 2-pixel pen straddles its path, so a 25-pixel inset paints the frame from 24 to 26 pixels
  // inside the edge, clear of the 48-pixel layout margins.
  painter.drawRoundedRect(QRectF(rect()).adjusted(25, 25, -25, -25), 24, 24);
}

}  // namespace tolka::ui
