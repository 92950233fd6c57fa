/*
 * Asks a yes-or-no question in a frameless popup and turns the outcome into a bool. The
 * constructor has popupCard build the card, fills the returned column with texts and buttons, and
 * lastly calls centreOver, which sizes and places the result. The buttons end the dialog through
 * accept and reject, and confirm maps that result to true or false.
 */
#include "desktop/ui/confirm_dialog.h"

#include "desktop/ui/modal.h"
#include "shared_ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolka::ui {

// The frame and both layouts end up owned by dialog, so callers must not delete the returned
// column. Pass a dialog that has no layout yet, since a widget takes just one.
QVBoxLayout* popupCard(QDialog& dialog) {
  dialog.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  dialog.setAttribute(Qt::WA_TranslucentBackground);
  auto* outer = new QVBoxLayout(&dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new QFrame;
  card->setProperty("surface", QStringLiteral("dialog"));
  outer->addWidget(card);
  return new QVBoxLayout(card);
}

// Needs a dialog that already has its layout and contents: the layout is dereferenced, and the
// height is measured from it.
void centreOver(QDialog& dialog, QWidget* window, int width) {
  dialog.setFixedWidth(width);
  // As tall as its wrapped texts need at this width: no label keeps a height it was given for another.
  dialog.layout()->activate();
  dialog.setFixedHeight(dialog.hasHeightForWidth() ? dialog.heightForWidth(width) : dialog.sizeHint().height());
  // A 420 by 200 dialog goes 210 left and 100 up from the window's centre; without a window it is
  // not moved.
  if (window) dialog.move(window->mapToGlobal(window->rect().center()) - QPoint(width / 2, dialog.height() / 2));
}

ConfirmDialog::ConfirmDialog(QWidget* window, const QString& title, const QString& text, const QString& answer,
                             bool destructive)
    : QDialog(window) {
  setObjectName(QStringLiteral("confirmDialog"));
  setAccessibleName(title);
  setAccessibleDescription(text);
  auto* column = popupCard(*this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(14);
  auto* heading = new QLabel(title);
  heading->setObjectName(QStringLiteral("confirmTitle"));
  heading->setWordWrap(true);
  setTextStyle(heading, TextStyle::smallHeadline);
  column->addWidget(heading);
  auto* body = new QLabel(text);
  body->setObjectName(QStringLiteral("confirmText"));
  body->setWordWrap(true);
  setTextStyle(body, TextStyle::muted);
  column->addWidget(body);
  column->addSpacing(6);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setProperty("role", QStringLiteral("quiet"));
  cancel->setCursor(Qt::PointingHandCursor);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(cancel);
  auto* yes = new QPushButton(answer);
  yes->setObjectName(QStringLiteral("answer"));
  yes->setProperty("role", QStringLiteral("primary"));
  yes->setCursor(Qt::PointingHandCursor);
  if (destructive) {
    yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; } QPushButton:hover { background: %3; }")
                           .arg(css(palette::error), css(palette::background), css(palette::error.lighter(115))));
  }
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  row->addWidget(yes);
  column->addLayout(row);

  // Last, because texts or buttons added later would not count in the fixed height.
  centreOver(*this, window, 420);
}

bool confirm(QWidget* window, const QString& title, const QString& text, const QString& answer, bool destructive) {
  ConfirmDialog dialog(window, title, text, answer, destructive);
  return runModal(dialog) == QDialog::Accepted;
}

}  // namespace tolka::ui
