#pragma once
// The Phones section: the paired phones, each with its removal, or how to connect the first one.
#include "desktop/app_state.h"

#include <QScrollArea>
#include <QString>

#include <chrono>
#include <string>
#include <vector>

class QVBoxLayout;

namespace tolka::ui {

class Actions;

// "Paired today 09:05", "Paired 5 mar 2023": the pairing time in lower case after "Paired ".
QString pairedLine(std::chrono::system_clock::time_point pairedAt,
                   std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

class PhonesView : public QScrollArea {
 public:
  explicit PhonesView(Actions& actions, QWidget* parent = nullptr);
  // Rebuilds the list only when the phones changed.
  void render(const desktop::AppState& state);

 private:
  void remove(const desktop::Phone& phone);

  Actions& actions_;
  QVBoxLayout* list_;
  std::vector<desktop::Phone> shown_;
  bool rendered_ = false;
};

}  // namespace tolka::ui
