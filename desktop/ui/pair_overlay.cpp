/*
 * Reduces the pairing state to one of four things to show and puts the matching widget over the
 * window. render replaces the content when the kind or the phone's name differs from last time;
 * otherwise the content stays, and an open pairing card is handed the new snapshot. Buttons and
 * clicks on the barrier only dispatch actions, so the overlay changes when a later snapshot says
 * so.
 */
#include "desktop/ui/pair_overlay.h"

#include "desktop/ui/actions.h"
#include "desktop/ui/pair_card.h"
#include "shared_ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace tolka::ui {

namespace {

// The width is the limit that counts; 10000 is taller than a card gets, which leaves the height to
// the content.
const QSize cardMaximum(440, 10000);

struct MessageButton {
  QString label;
  QString role;  // "primary" or "secondary"
  std::function<void()> action;
};

// An icon, a title and a text, centred, above a row of buttons sharing the width.
QFrame* message(Icon icon, const QString& title, const QString& text, const std::vector<MessageButton>& buttons) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("pairMessage"));
  card->setProperty("surface", QStringLiteral("card"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(28, 28, 28, 24);
  column->setSpacing(12);
  column->addWidget(iconLabel(icon, 48, palette::accent), 0, Qt::AlignHCenter);
  auto* heading = new QLabel(title);
  heading->setObjectName(QStringLiteral("messageTitle"));
  heading->setWordWrap(true);
  heading->setAlignment(Qt::AlignCenter);
  setTextStyle(heading, TextStyle::largeTitle);
  column->addWidget(heading);
  auto* body = new QLabel(text);
  body->setObjectName(QStringLiteral("messageText"));
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignCenter);
  setTextStyle(body, TextStyle::muted);
  column->addWidget(body);
  column->addSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  for (const auto& button : buttons) {
    auto* push = new QPushButton(button.label);
    // The label doubles as the object name, so new wording also changes the name by which the
    // button is found.
    push->setObjectName(button.label);
    push->setProperty("role", button.role);
    push->setCursor(Qt::PointingHandCursor);
    // With card as the context, the connection ends when the card is destroyed.
    QObject::connect(push, &QPushButton::clicked, card, button.action);
    row->addWidget(push, 1);
  }
  column->addLayout(row);
  // Side by side, a secondary answer stands as tall as the primary one: its outline adds 2.
  card->setStyleSheet(QStringLiteral("QPushButton[role=\"secondary\"] { min-height: 50px; }"));
  return card;
}

}  // namespace

PairOverlay::PairOverlay(Actions& actions, QWidget* parent, std::chrono::milliseconds cardRefreshPeriod)
    : Barrier(parent), actions_(actions), cardRefreshPeriod_(cardRefreshPeriod) {
  setObjectName(QStringLiteral("pairOverlay"));
}

void PairOverlay::render(const desktop::AppState& state) {
  const auto& pairing = state.pairing;
  Shown shown = Shown::nothing;
  std::string name;
  // A phone asking comes first, then a phone just paired, then the card. With both justPaired and
  // invite set, the message about the paired phone shows, and the card has to wait until
  // justPaired is cleared.
  if (pairing.asking) {
    shown = Shown::request;
    name = pairing.asking->name;
  } else if (!pairing.justPaired) {
    if (pairing.invite) shown = Shown::card;
  } else {
    shown = Shown::justPaired;
    name = *pairing.justPaired;
  }

  // The name counts as well as the kind, so a request from “A” followed by one from “B” gets a new
  // message. For the card the name stays empty, so a fresh invitation does not rebuild it.
  if (shown != shown_ || name != shownName_) {
    shown_ = shown;
    shownName_ = name;
    // Cleared for every change, so that card_ does not point at a card no longer on show; the card
    // case below sets it again.
    card_ = nullptr;
    const QString phone = QString::fromStdString(name);
    switch (shown) {
      case Shown::nothing:
        setContent(nullptr, cardMaximum);
        setOnBarrierClick(nullptr);
        break;
      case Shown::request:
        setContent(message(Icon::smartphone, QStringLiteral("Pair with “") + phone + QStringLiteral("”?"),
                           QStringLiteral("It will be able to send files to this computer without asking again."),
                           {{QStringLiteral("Decline"), QStringLiteral("secondary"),
                             [this] { actions_.dispatch(desktop::AnswerPairing{false}); }},
                            {QStringLiteral("Pair"), QStringLiteral("primary"),
                             [this] { actions_.dispatch(desktop::AnswerPairing{true}); }}}),
                   cardMaximum);
        // Only the two answers end a request.
        setOnBarrierClick(nullptr);
        break;
      case Shown::card:
        // The callback stores the choice in code_: after the user picks the app's code and closes
        // the card, the next one opens on the app's code.
        card_ = new PairCard(actions_, code_, [this](PairCode code) { code_ = code; }, cardRefreshPeriod_);
        setContent(card_, cardMaximum);
        // A click beside the card does the same as its close button.
        setOnBarrierClick([this] { actions_.dispatch(desktop::HidePairingCode{}); });
        break;
      case Shown::justPaired:
        setContent(message(Icon::checkCircle, QStringLiteral("Paired with ") + phone,
                           QStringLiteral("Files you send from it will appear here."),
                           {{QStringLiteral("Done"), QStringLiteral("primary"),
                             [this] { actions_.dispatch(desktop::DismissJustPaired{}); }}}),
                   cardMaximum);
        setOnBarrierClick([this] { actions_.dispatch(desktop::DismissJustPaired{}); });
        break;
    }
  }
  // Also needed right after the card is made, because its constructor takes no invitation; this
  // call gives it the first one.
  if (card_) card_->render(state);
}

}  // namespace tolka::ui
