/*
 * Shows the setup guide on a card over a barrier for as long as the state says it is open. Clicks
 * never remove the card directly: the barrier, the guide's close callback and finish dispatch
 * CloseGuide, and the card goes at the next render with guideOpen unset. That keeps the state the
 * one place that decides whether the guide shows.
 */
#include "desktop/ui/guide_overlay.h"

#include "desktop/ui/actions.h"

#include <QFrame>
#include <QVBoxLayout>

namespace tolka::ui {

namespace {

const QSize cardMaximum(560, 540);

// Names what finish will do, so both must go by the same phonePaired_.
QString lastLabel(bool phonePaired) {
  return phonePaired ? QStringLiteral("Done") : QStringLiteral("Pair a phone");
}

}  // namespace

std::vector<GuideStep> guideSteps() {
  return {{GuideArt::install, QStringLiteral("No app needed"),
           QStringLiteral("Your phone’s camera opens the Tolka page in its browser. Prefer an app? Tolka for iPhone "
                          "and Android is in the App Store and Google Play.")},
          {GuideArt::wifi, QStringLiteral("Use the same Wi-Fi"),
           QStringLiteral("Connect your phone to the same Wi-Fi as this computer. Your files go straight over it, "
                          "never through the internet.")},
          {GuideArt::pair, QStringLiteral("Scan the code"),
           QStringLiteral("Click “Pair a phone” here, open your phone’s camera, point it at the code and tap the link. "
                          "Continue past the browser’s warning, then click “Pair” here. Using the app? Choose “Tolka "
                          "app” and tap “Pair with your computer” in it.")},
          {GuideArt::send, QStringLiteral("That’s it"),
           QStringLiteral("Pick photos and files on the Tolka page to send them here. To send files to your phone, "
                          "drag them onto this window.")}};
}

GuideOverlay::GuideOverlay(Actions& actions, QWidget* parent) : Barrier(parent), actions_(actions) {
  setObjectName(QStringLiteral("guideOverlay"));
  setOnBarrierClick([this] { actions_.dispatch(desktop::CloseGuide{}); });
}

void GuideOverlay::render(const desktop::AppState& state) {
  // Updated before the early returns, so that finish goes by the latest snapshot rendered.
  phonePaired_ = !state.devices.empty();
  if (!state.guideOpen) {
    if (guide_) {
      // guide_ points into the card, so it is cleared before the card is given up. Further renders
      // while closed then do nothing.
      guide_ = nullptr;
      setContent(nullptr, cardMaximum);
    }
    return;
  }
  if (guide_) {
    // The open guide is kept rather than rebuilt, so the reader stays on the same page. If a phone
    // gets paired meanwhile, “Pair a phone” turns into “Done”.
    guide_->setLastLabel(lastLabel(phonePaired_));
    return;
  }
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("guideCard"));
  card->setProperty("surface", QStringLiteral("card"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  guide_ = new SetupGuide(guideSteps(), lastLabel(phonePaired_), [this] { finish(); },
                          [this] { actions_.dispatch(desktop::CloseGuide{}); });
  layout->addWidget(guide_);
  // As tall as it may be: the pages fill what the card leaves them.
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  setContent(card, cardMaximum);
}

void GuideOverlay::finish() {
  // Judged on the snapshot on show: with no phone yet, the code comes up right away.
  const bool pair = !phonePaired_;
  // pair is a copy because this dispatch may lead to a render that changes phonePaired_. The guide
  // is closed before the code is asked for.
  actions_.dispatch(desktop::CloseGuide{});
  if (pair) actions_.dispatch(desktop::ShowPairingCode{});
}

}  // namespace tolka::ui
