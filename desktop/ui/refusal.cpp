#include "desktop/ui/refusal.h"

#include "desktop/ui/confirm_dialog.h"
#include "shared_ui/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolka::ui {

void showRefusal(const QString& reason) {
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("refusal"));
  dialog.setWindowTitle(QStringLiteral("Tolka"));
  dialog.setAccessibleName(QStringLiteral("Tolka did not start"));
  dialog.setAccessibleDescription(reason);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(20);
  QLabel* text = wrappedLabel(reason, TextStyle::bodyLarge);
  // The command that stops the other program can be copied from here.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setProperty("role", QStringLiteral("primary"));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  row->addWidget(ok);
  column->addLayout(row);
  centreOver(dialog, nullptr, 460);  // no window to centre over: the window system places it
  dialog.exec();
}

}  // namespace tolka::ui
