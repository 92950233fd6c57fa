#pragma once
// A question over the window with a quiet "Cancel" and one primary answer. Only that answer says
// yes; "Cancel", Escape and a click beside the dialog all say no.
#include <QDialog>
#include <QString>

class QVBoxLayout;

namespace tolka::ui {

// Makes the dialog a frameless popup drawn as one dialog card (a press beside it or Escape closes
// it unanswered) and returns the card's column.
QVBoxLayout* popupCard(QDialog& dialog);
// Fixes the dialog's width and centres it over the window.
void centreOver(QDialog& dialog, QWidget* window, int width);

class ConfirmDialog : public QDialog {
 public:
  // destructive: the primary answer is drawn in the error colour.
  ConfirmDialog(QWidget* window, const QString& title, const QString& text, const QString& answer,
                bool destructive = false);
};

// Runs the dialog over the window; true only on the primary answer.
bool confirm(QWidget* window, const QString& title, const QString& text, const QString& answer,
             bool destructive = false);

}  // namespace tolka::ui
