#pragma once
// While something modal is up over the window (a dialog, a file picker, an overlay), what lies
// beneath takes no clicks, keys or screen-reader actions: it is disabled for that time.
#include <QPointer>
#include <QWidget>

#include <vector>

class QDialog;

namespace tolka::ui {

// Disables the window's own widgets (not its dialogs) for the lifetime of the object.
class BlockWindow {
 public:
  explicit BlockWindow(QWidget* window);
  ~BlockWindow();
  BlockWindow(const BlockWindow&) = delete;
  BlockWindow& operator=(const BlockWindow&) = delete;

 private:
  std::vector<QPointer<QWidget>> blocked_;
  QPointer<QWidget> focus_;
};

// Qt's own file dialog, where the desktop offers none, at a size that shows its columns whole.
inline const QSize fileDialogSize(900, 560);

// Runs the dialog with its parent's window blocked beneath it; its result.
int runModal(QDialog& dialog);

// Keeps a part of a window blocked while an overlay covers it, and gives the keyboard back to
// where it was when the overlay goes.
class CoveredPart {
 public:
  explicit CoveredPart(QWidget* part) : part_(part) {}
  void setCovered(bool covered);

 private:
  QWidget* part_;
  QPointer<QWidget> focus_;
};

}  // namespace tolka::ui
