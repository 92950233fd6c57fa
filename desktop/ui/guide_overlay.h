#pragma once
// The setup guide over the window while it is open and no pairing is under way. The guide is made
// when it opens, so that it always starts on its first page, and released when it closes.
#include "desktop/app_state.h"
#include "desktop/ui/barrier.h"
#include "shared_ui/guide.h"

#include <vector>

namespace tolka::ui {

class Actions;
// The four steps of connecting a phone.
std::vector<GuideStep> guideSteps();

class GuideOverlay : public Barrier {
 public:
  explicit GuideOverlay(Actions& actions, QWidget* parent = nullptr);
  void render(const desktop::AppState& state);
  SetupGuide* guide() const { return guide_; }

 private:
  void finish();

  Actions& actions_;
  SetupGuide* guide_ = nullptr;
  bool phonePaired_ = false;
};

}  // namespace tolka::ui
