#pragma once
// The pairing card: the QR code of the current invitation, what to do with it, and a button that
// copies it as text. While open it asks for a fresh code every 4 minutes, one minute before the
// shown one expires.
#include "desktop/app_state.h"

#include <QFrame>
#include <QTimer>

#include <chrono>

class QLabel;
class QPushButton;

namespace tolka::ui {

class Actions;
class QrCode;

class PairCard : public QFrame {
 public:
  static constexpr std::chrono::milliseconds defaultRefreshPeriod{std::chrono::minutes(4)};

  // The refresh timer starts now and ends with the card.
  PairCard(Actions& actions, std::chrono::milliseconds refreshPeriod = defaultRefreshPeriod, QWidget* parent = nullptr);
  // Shows the invitation the snapshot holds; nothing at all when it holds none.
  void render(const desktop::AppState& state);
  bool copied() const { return copied_; }

 private:
  void copy();
  void showCopyButton();

  Actions& actions_;
  QTimer refresh_;
  bool copied_ = false;
  QByteArray uri_;
  QrCode* code_;
  QPushButton* copyButton_;
};

}  // namespace tolka::ui
