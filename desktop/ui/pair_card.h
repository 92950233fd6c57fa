#pragma once
// The pairing card: the QR code of the current invitation, for the phone's camera (the page's web
// address) or for the Tolka app (its tolka:// text), what to do with it, and a button that copies
// the shown code as text. While open it asks for a fresh code every 4 minutes, one minute before
// the shown one expires.
#include "desktop/app_state.h"

#include <QFrame>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace tolka::ui {

class Actions;
class QrCode;
class SegmentedChoice;

// Which code the card shows, in the order the card offers them: every phone has a camera, so that
// one comes first.
enum class PairCode { camera, app };

class PairCard : public QFrame {
 public:
  static constexpr std::chrono::milliseconds defaultRefreshPeriod{std::chrono::minutes(4)};

  // Opens on `code`; `chosen` hears of every other code the user picks, so that the next card
  // opens on it too. The refresh timer starts now and ends with the card.
  PairCard(Actions& actions, PairCode code, std::function<void(PairCode)> chosen,
           std::chrono::milliseconds refreshPeriod = defaultRefreshPeriod, QWidget* parent = nullptr);
  // Shows the invitation the snapshot holds; nothing at all when it holds none.
  void render(const desktop::AppState& state);
  bool copied() const { return copied_; }
  PairCode code() const { return code_; }

 protected:
  // The keyboard goes into the card, on the choice of code.
  void showEvent(QShowEvent* event) override;

 private:
  void choose(PairCode code);
  void showCode();
  void copy();
  void showCopyButton();

  Actions& actions_;
  std::function<void(PairCode)> chosen_;
  PairCode code_;
  QTimer refresh_;
  bool copied_ = false;
  std::optional<core::PairingInvite> invite_;
  SegmentedChoice* choice_;
  QLabel* instruction_;
  QrCode* qr_;
  QLabel* certificateNote_;
  QPushButton* copyButton_;
};

}  // namespace tolka::ui
