#pragma once
// A short message floating at the bottom of the window, gone after a few seconds.
#include <QFrame>
#include <QTimer>

class QLabel;

namespace tolka::ui {

class SnackBar : public QFrame {
 public:
  explicit SnackBar(QWidget* window);
  void showMessage(const QString& text, int milliseconds);
  QString text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QLabel* label_;
  QTimer timer_;
};

}  // namespace tolka::ui
