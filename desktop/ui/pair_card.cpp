/*
 * Builds its widgets once and afterwards only changes what they show. The invitation comes in
 * through render, which keeps its text in uri_ for both the QR code and the clipboard. The close
 * button and the timer change nothing here themselves: they call Actions, and the card follows
 * when render gets the next state.
 */
#include "desktop/ui/pair_card.h"

#include "desktop/ui/actions.h"
#include "desktop/ui/qr_code.h"
#include "shared_ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolka::ui {

namespace {

// White added around the quiet zone that QrCode already draws inside its own square.
constexpr int platePadding = 12;

}  // namespace

PairCard::PairCard(Actions& actions, std::chrono::milliseconds refreshPeriod, QWidget* parent)
    : QFrame(parent), actions_(actions) {
  setObjectName(QStringLiteral("pairCard"));
  setProperty("surface", QStringLiteral("card"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(14);

  auto* titleRow = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Pair a phone"));
  setTextStyle(title, TextStyle::mediumTitle);
  titleRow->addWidget(title, 1);
  auto* close = new QPushButton;
  close->setObjectName(QStringLiteral("close"));
  close->setProperty("role", QStringLiteral("icon"));
  close->setIcon(iconPixmap(Icon::close, 22, palette::muted));
  close->setToolTip(QStringLiteral("Close"));
  close->setAccessibleName(QStringLiteral("Close"));
  close->setCursor(Qt::PointingHandCursor);
  // Only asks; the card disappears once a state without an invitation is rendered.
  connect(close, &QPushButton::clicked, this, [this] { actions_.hidePairingCode(); });
  titleRow->addWidget(close);
  column->addLayout(titleRow);

  column->addWidget(wrappedLabel(QStringLiteral("Open Tolka on your phone and scan this code."), TextStyle::bodyLarge));

  // White all round, so that the code scans on the dark theme.
  auto* plate = new QFrame;
  plate->setObjectName(QStringLiteral("qrPlate"));
  plate->setStyleSheet(QStringLiteral("QFrame#qrPlate { background: white; border-radius: 12px; }"));
  auto* plateLayout = new QVBoxLayout(plate);
  plateLayout->setContentsMargins(platePadding, platePadding, platePadding, platePadding);
  code_ = new QrCode;
  plateLayout->addWidget(code_);
  column->addWidget(plate, 0, Qt::AlignHCenter);

  column->addWidget(wrappedLabel(QStringLiteral("The code works once and expires after 5 minutes."), TextStyle::small));

  copyButton_ = new QPushButton;
  copyButton_->setObjectName(QStringLiteral("copyCode"));
  copyButton_->setProperty("role", QStringLiteral("quiet"));
  copyButton_->setCursor(Qt::PointingHandCursor);
  connect(copyButton_, &QPushButton::clicked, this, [this] { copy(); });
  column->addWidget(copyButton_, 0, Qt::AlignHCenter);
  // The button was made without text or icon; this gives it both, so it has to come after
  // copyButton_ is set.
  showCopyButton();

  // The timer repeats, and its first tick comes a full period after construction: 240000 ms by
  // default. As a member it stops when the card is destroyed.
  connect(&refresh_, &QTimer::timeout, this, [this] { actions_.showPairingCode(); });
  refresh_.start(refreshPeriod);
}

// Without an invitation the card hides and returns early, leaving uri_ and the drawn code as they
// were. With one, both are replaced together, so the copied text matches the code on show.
void PairCard::render(const desktop::AppState& state) {
  const auto& invite = state.pairing.invite;
  setVisible(invite.has_value());
  if (!invite) return;
  uri_ = QByteArray::fromStdString(invite->toUri());
  code_->setText(uri_);
}

void PairCard::copy() {
  // Empty until the first invitation is rendered; a click before that leaves the clipboard and the
  // label alone.
  if (uri_.isEmpty()) return;
  QApplication::clipboard()->setText(QString::fromUtf8(uri_));
  copied_ = true;
  showCopyButton();
}

void PairCard::showCopyButton() {
  // Text and icon both follow copied_, so call this after each change of it.
  copyButton_->setText(copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy code as text (for the test sender)"));
  copyButton_->setIcon(iconPixmap(copied_ ? Icon::check : Icon::contentCopy, 20, palette::accent));
}

}  // namespace tolka::ui
