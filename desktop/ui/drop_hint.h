#pragma once
// Shown while files are dragged over the window: where a drop will send them.
#include "desktop/app_state.h"

#include <QWidget>

class QLabel;

namespace tolka::ui {

class DropHint : public QWidget {
 public:
  explicit DropHint(QWidget* parent = nullptr);
  void render(const desktop::AppState& state);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QLabel* note_;
};

}  // namespace tolka::ui
