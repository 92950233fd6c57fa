#pragma once
// A small circular spinner: an arc that turns while animations run.
#include <QWidget>

class QVariantAnimation;

namespace tolka::ui {

class Spinner : public QWidget {
 public:
  Spinner(int diameter, double stroke, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double stroke_;
  int angle_ = 0;
  QVariantAnimation* turn_;
};

}  // namespace tolka::ui
