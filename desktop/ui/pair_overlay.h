#pragma once
// Laid over the whole window while a pairing is under way: a phone asking to pair, else the
// pairing card, else the phone just paired. Of its own it keeps only which code the user last
// chose, so that every card of the run opens on it.
#include "desktop/app_state.h"
#include "desktop/ui/barrier.h"
#include "desktop/ui/pair_card.h"

#include <chrono>
#include <optional>
#include <string>

namespace tolka::ui {

class Actions;

class PairOverlay : public Barrier {
 public:
  PairOverlay(Actions& actions, QWidget* parent = nullptr,
              std::chrono::milliseconds cardRefreshPeriod = std::chrono::minutes(4));
  // Idempotent; the card is kept (with its timer and copied flag) while it stays the thing shown.
  void render(const desktop::AppState& state);
  // The card on show, or none.
  PairCard* card() const { return card_; }

 private:
  enum class Shown { nothing, request, card, justPaired };

  Actions& actions_;
  std::chrono::milliseconds cardRefreshPeriod_;
  Shown shown_ = Shown::nothing;
  std::string shownName_;  // the phone named by the message on show
  PairCard* card_ = nullptr;
  PairCode code_ = PairCode::camera;  // outlives the cards
};

}  // namespace tolka::ui
