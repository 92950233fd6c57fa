#pragma once
// A question over the window with a quiet "Cancel" and one primary answer. Only that answer says
// yes; "Cancel", Escape and a click beside the dialog all say no.
#include <QDialog>
#include <QString>

namespace tolka::ui {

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
