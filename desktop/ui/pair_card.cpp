/*
 * Shows the current pairing invitation as a QR code and lets the user switch between two forms of
 * it. A snapshot comes in through render, which stores the invitation; a choice comes in through
 * choose; both then redraw through showCode from what is stored. The card does not change the
 * invitation itself: the close button and the timer dispatch actions, and their outcome arrives
 * with a later render. Copying takes the text the QR widget holds, so it follows the code on show.
 */
#include "desktop/ui/pair_card.h"

#include "desktop/ui/actions.h"
#include "desktop/ui/qr_code.h"
#include "desktop/ui/segmented_choice.h"
#include "shared_ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolka::ui {

namespace {

constexpr int platePadding = 12;

// The browser meets the certificate this computer made for itself before it meets the page;
// told beforehand, the warning is a step to take and not a reason to stop.
const QString certificateNote = QStringLiteral(
    "The browser will warn that the connection is not private, because this computer made its own "
    "certificate. To go on, tap:\n"
    "Chrome on Android: “Advanced”, then “Proceed to …”\n"
    "Safari on iPhone: “Show Details”, then “visit this website”");

}  // namespace

PairCard::PairCard(Actions& actions, PairCode code, std::function<void(PairCode)> chosen,
                   std::chrono::milliseconds refreshPeriod, QWidget* parent)
    : QFrame(parent), actions_(actions), chosen_(std::move(chosen)), code_(code) {
  setObjectName(QStringLiteral("pairCard"));
  setProperty("surface", QStringLiteral("card"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(10);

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
  connect(close, &QPushButton::clicked, this, [this] { actions_.dispatch(desktop::HidePairingCode{}); });
  titleRow->addWidget(close);
  column->addLayout(titleRow);

  // The index of a choice is cast straight to PairCode, camera being 0 and app 1, so the labels
  // have to stay in the order of the enum.
  choice_ = new SegmentedChoice(QStringLiteral("Scan with"),
                                {QStringLiteral("Phone’s camera"), QStringLiteral("Tolka app")}, static_cast<int>(code_),
                                [this](int index) { choose(static_cast<PairCode>(index)); });
  choice_->setObjectName(QStringLiteral("codeChoice"));
  column->addWidget(choice_);

  // Left empty here, like the QR code: the first render fills both through showCode.
  instruction_ = wrappedLabel(QString(), TextStyle::bodyLarge);
  instruction_->setObjectName(QStringLiteral("instruction"));
  column->addWidget(instruction_);

  // White all round, so that the code scans on the dark theme.
  auto* plate = new QFrame;
  plate->setObjectName(QStringLiteral("qrPlate"));
  // The selector names this one frame, so the white and the round corners do not spread to frames
  // inside it. It has to match the object name set above.
  plate->setStyleSheet(QStringLiteral("QFrame#qrPlate { background: white; border-radius: 12px; }"));
  auto* plateLayout = new QVBoxLayout(plate);
  plateLayout->setContentsMargins(platePadding, platePadding, platePadding, platePadding);
  qr_ = new QrCode;
  plateLayout->addWidget(qr_);
  column->addWidget(plate, 0, Qt::AlignHCenter);

  column->addWidget(wrappedLabel(QStringLiteral("The code works once and expires after 5 minutes."), TextStyle::small));

  copyButton_ = new QPushButton;
  copyButton_->setObjectName(QStringLiteral("copyCode"));
  copyButton_->setProperty("role", QStringLiteral("quiet"));
  copyButton_->setCursor(Qt::PointingHandCursor);
  connect(copyButton_, &QPushButton::clicked, this, [this] { copy(); });
  column->addWidget(copyButton_, 0, Qt::AlignHCenter);
  showCopyButton();

  certificateNote_ = wrappedLabel(certificateNote, TextStyle::small);
  certificateNote_->setObjectName(QStringLiteral("certificateNote"));
  // Last, and its room kept for the app's code: the card keeps its size, so the choice stays
  // under the pointer that made it.
  auto policy = certificateNote_->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  certificateNote_->setSizePolicy(policy);
  column->addWidget(certificateNote_);

  // The timer repeats until the card is destroyed. Hiding the card does not stop it, so a card
  // without an invitation goes on asking for one.
  connect(&refresh_, &QTimer::timeout, this, [this] { actions_.dispatch(desktop::ShowPairingCode{}); });
  refresh_.start(refreshPeriod);
}

void PairCard::render(const desktop::AppState& state) {
  invite_ = state.pairing.invite;
  setVisible(invite_.has_value());
  showCode();
}

// Runs again whenever the card reappears, for instance when an invitation follows a snapshot that
// had none, and not just the first time.
void PairCard::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  choice_->focusCurrent();
}

// Picking the code already on show ends here, so a “Copied” mark stays and chosen_ is not called.
void PairCard::choose(PairCode code) {
  if (code == code_) return;
  code_ = code;
  // "Copied" spoke of the other code.
  copied_ = false;
  showCopyButton();
  showCode();
  // Called last, when the card already shows the new code.
  chosen_(code);
}

void PairCard::showCode() {
  const bool camera = code_ == PairCode::camera;
  instruction_->setText(camera ? QStringLiteral("Scan with your phone’s camera and tap the link.")
                               : QStringLiteral("Open Tolka on your phone and scan this code."));
  // The app's code opens no browser page, so its instructions need no certificate note.
  certificateNote_->setVisible(camera);
  // Without an invitation there is nothing to encode, and the QR widget keeps the text it had.
  if (invite_) qr_->setText(QByteArray::fromStdString(camera ? invite_->toWebAddress() : invite_->toUri()));
}

void PairCard::copy() {
  // With no text to copy, the clipboard keeps its content and the button does not claim a copy.
  if (qr_->text().isEmpty()) return;
  QApplication::clipboard()->setText(QString::fromUtf8(qr_->text()));
  copied_ = true;
  showCopyButton();
}

// Derives both the label and the icon from copied_, so it has to be called after each change of
// that flag, as choose and copy do.
void PairCard::showCopyButton() {
  copyButton_->setText(copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy code as text (for the test sender)"));
  setLabelIcon(copyButton_, copied_ ? Icon::check : Icon::contentCopy, palette::accent);
}

}  // namespace tolka::ui
