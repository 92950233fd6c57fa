#pragma once
// The on/off switch of the theme: a rounded track (accent when on, raised when off) with a round
// thumb at its right (on-accent) or left (muted) end. A check box underneath, so it clicks,
// toggles and reads out like one.
#include <QCheckBox>

namespace tolka::ui {

class Switch : public QCheckBox {
 public:
  explicit Switch(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override;
};

}  // namespace tolka::ui
