/*
 * Drives the pairing overlay by rendering hand-built state snapshots, then finds the widgets it
 * made, clicks or types on them, and compares the calls recorded by the fake actions. The answer
 * to a call is played by the test, which renders the next snapshot itself. Covered are which
 * content wins, how it is closed, how the chosen code outlives a card, keyboard focus and the
 * refresh timer.
 */
#include "desktop/ui/pair_card.h"
#include "desktop/ui/pair_overlay.h"
#include "desktop/ui/qr_code.h"
#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace tolka::test {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<desktop::AppState> pairing(bool invite, const char* asking, const char* justPaired) {
  auto state = readyState();
  if (invite) state->pairing.invite = sampleInvite();
  if (asking) state->pairing.asking = desktop::PhoneInfo{"p9", asking, "ios"};
  if (justPaired) state->pairing.justPaired = std::string(justPaired);
  return state;
}

// Waits (running the event loop) until the condition holds or two seconds have passed.
bool eventually(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more after the loop, so a condition that came true in the last pass, say at 2005
  // ms, still counts. It runs many times and must not change anything.
  return condition();
}

// Members are built in order and destroyed in reverse, so the overlay, which is given the actions
// and the window, goes before both.
class PairOverlayTest : public testing::Test {
 protected:
  // The default of four minutes keeps the refresh timer out of the tests that do not look at it.
  // The window has its size before cover() is called and stays unshown unless a test shows it.
  explicit PairOverlayTest(std::chrono::milliseconds refresh = 4min) : overlay(actions, &window, refresh) {
    window.resize(1000, 760);
    overlay.cover();
  }

  QString title() const {
    auto* label = overlay.content() ? overlay.content()->findChild<QLabel*>("messageTitle") : nullptr;
    return label ? label->text() : QString();
  }
  QPushButton* button(const QString& name) { return child<QPushButton>(*overlay.content(), name); }

  FakeActions actions;
  QWidget window;
  ui::PairOverlay overlay;
};

TEST_F(PairOverlayTest, ARequestComesFirstThenTheCardThenThePhoneJustPaired) {
  struct Case {
    bool invite;
    const char* asking;
    const char* justPaired;
    bool card;
    QString title;
  };
  // The table gives the ranking: a request beats both others, a phone just paired beats an open
  // invite, and the card shows when the invite stands alone.
  const Case cases[] = {
      {true, nullptr, nullptr, true, ""},
      {true, "Pixel 8", nullptr, false, "Pair with “Pixel 8”?"},
      {false, "Pixel 8", "Old phone", false, "Pair with “Pixel 8”?"},
      {false, nullptr, "Pixel 8", false, "Paired with Pixel 8"},
      {true, nullptr, "Pixel 8", false, "Paired with Pixel 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    overlay.render(*pairing(c.invite, c.asking, c.justPaired));
    settle();
    EXPECT_EQ(overlay.card() != nullptr, c.card);
    EXPECT_EQ(title(), c.title);
    // An empty title alone would also fit an empty overlay, so the content is checked apart, and
    // before it is dereferenced.
    ASSERT_NE(overlay.content(), nullptr);
    EXPECT_LE(overlay.content()->width(), 440);
  }
}

TEST_F(PairOverlayTest, TheBarrierClosesTheCardAndTheConfirmationButNeverARequest) {
  struct Case {
    std::shared_ptr<desktop::AppState> state;
    std::vector<std::string> calls;
  };
  // In the first row an invite is open as well, yet a click beside the request must not hide it.
  const Case cases[] = {
      {pairing(true, "Pixel 8", nullptr), {}},
      {pairing(true, nullptr, nullptr), {"hidePairingCode"}},
      {pairing(false, nullptr, "Pixel 8"), {"dismissJustPaired"}},
  };
  for (const auto& c : cases) {
    actions.calls.clear();
    overlay.render(*c.state);
    settle();
    const QRect card = overlay.content()->geometry();
    // On the card's own background: not beside it.
    click(&overlay, card.topLeft() + QPoint(card.width() / 2, 4));
    EXPECT_TRUE(actions.calls.empty());
    // The window is 1000 wide and the content at most 440, which leaves at least 560 beside it;
    // this corner is on the barrier.
    click(&overlay, QPoint(5, 5));
    EXPECT_EQ(actions.calls, c.calls);
  }
}

TEST_F(PairOverlayTest, ButtonsPassTheAnswersOn) {
  overlay.render(*pairing(true, "Pixel 8", nullptr));
  window.show();
  settle();
  // Side by side, the outlined answer is as tall as the filled one, with 12 between them.
  EXPECT_EQ(button("Decline")->height(), button("Pair")->height());
  // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1: with Decline
  // ending at 99 and Pair starting at 112 the gap is 112 - 99 - 1 = 12.
  EXPECT_EQ(button("Pair")->geometry().left() - button("Decline")->geometry().right() - 1, 12);
  button("Decline")->click();
  button("Pair")->click();
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"answerPairing no", "answerPairing yes"}));

  actions.calls.clear();
  overlay.render(*pairing(false, nullptr, "Pixel 8"));
  settle();
  button("Done")->click();
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"dismissJustPaired"}));

  actions.calls.clear();
  overlay.render(*pairing(true, nullptr, nullptr));
  settle();
  child<QPushButton>(*overlay.card(), "close")->click();
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"hidePairingCode"}));
}

QByteArray shownCode(const ui::PairCard& card) { return child<ui::QrCode>(card, "qrCode")->text(); }

TEST_F(PairOverlayTest, TheCardOpensOnTheCameraCodeAndKeepsTheChosenCodeForTheNextCard) {
  const auto state = pairing(true, nullptr, nullptr);
  const QByteArray web = QByteArray::fromStdString(state->pairing.invite->toWebAddress());
  const QByteArray app = QByteArray::fromStdString(state->pairing.invite->toUri());
  struct Shown {
    QByteArray code;
    QString instruction;
    bool certificateNote;
  };
  const Shown camera{web, "Scan with your phone’s camera and tap the link.", true};
  const Shown appCode{app, "Open Tolka on your phone and scan this code.", false};
  // Checks that the code, the instruction, the note and both options agree. certificateNote also
  // tells which option is checked, as the note goes with the camera's code.
  const auto expectShown = [](const ui::PairCard& card, const Shown& expected) {
    // Compared without printing: the invitation is never written to the output.
    EXPECT_TRUE(shownCode(card) == expected.code) << "the card shows the other code";
    EXPECT_EQ(child<QLabel>(card, "instruction")->text(), expected.instruction);
    // isVisibleTo() asks whether the note would show if the card did, so it works although the
    // window is not shown.
    EXPECT_EQ(child<QLabel>(card, "certificateNote")->isVisibleTo(&card), expected.certificateNote);
    EXPECT_EQ(child<QPushButton>(card, "Phone’s camera")->isChecked(), expected.certificateNote);
    EXPECT_EQ(child<QPushButton>(card, "Tolka app")->isChecked(), !expected.certificateNote);
  };

  overlay.render(*state);
  ui::PairCard* card = overlay.card();
  ASSERT_NE(card, nullptr);
  expectShown(*card, camera);
  auto* copy = child<QPushButton>(*card, "copyCode");
  copy->click();
  EXPECT_TRUE(QApplication::clipboard()->text().toUtf8() == web) << "the clipboard holds another text";
  EXPECT_EQ(copy->text(), "Copied");

  child<QPushButton>(*card, "Tolka app")->click();
  expectShown(*card, appCode);
  EXPECT_EQ(copy->text(), "Copy code as text (for the test sender)") << "“Copied” still speaks of the camera’s code";
  copy->click();
  EXPECT_TRUE(QApplication::clipboard()->text().toUtf8() == app) << "the clipboard holds another text";
  // A refreshed code keeps the choice.
  auto refreshed = pairing(true, nullptr, nullptr);
  refreshed->pairing.invite = sampleInvite("bmV3LXNlY3JldC1uZXctc2VjcmV0");
  overlay.render(*refreshed);
  // Read through the pointer taken before the refresh: the card is updated in place, not rebuilt.
  EXPECT_TRUE(shownCode(*card) == QByteArray::fromStdString(refreshed->pairing.invite->toUri()));

  // Closed and opened again: a new card, on the app's code; a phone asking in between changes nothing.
  overlay.render(*pairing(false, nullptr, nullptr));
  // From here the old pointer must not be used; the later checks ask the overlay for its card
  // again.
  EXPECT_EQ(overlay.card(), nullptr);
  overlay.render(*state);
  ASSERT_NE(overlay.card(), nullptr);
  overlay.render(*pairing(true, "Pixel 8", nullptr));
  overlay.render(*state);
  ASSERT_NE(overlay.card(), nullptr);
  expectShown(*overlay.card(), appCode);
  child<QPushButton>(*overlay.card(), "Phone’s camera")->click();
  overlay.render(*pairing(false, nullptr, nullptr));
  overlay.render(*state);
  expectShown(*overlay.card(), camera);
}

TEST_F(PairOverlayTest, TheKeyboardLandsOnTheChoiceAndTheArrowsSwitchTheCode) {
  window.show();
  window.activateWindow();
  // QApplication::focusWidget() is null while no window of the application is active, so the focus
  // checks below cannot work without this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto state = pairing(true, nullptr, nullptr);
  overlay.show();
  overlay.render(*state);
  settle();
  ui::PairCard* card = overlay.card();
  ASSERT_NE(card, nullptr);
  auto* camera = child<QPushButton>(*card, "Phone’s camera");
  auto* app = child<QPushButton>(*card, "Tolka app");
  EXPECT_EQ(QApplication::focusWidget(), camera) << "the keyboard is not in the card";
  EXPECT_EQ(child<QWidget>(*card, "codeChoice")->accessibleName(), "Scan with");

  const auto readOut = [](QPushButton* option) {
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(option);
    return std::make_pair(reader->text(QAccessible::Name),
                          reader->state().checkable && reader->state().checked);
  };
  EXPECT_EQ(readOut(camera), std::make_pair(QStringLiteral("Phone’s camera"), true));
  EXPECT_EQ(readOut(app), std::make_pair(QStringLiteral("Tolka app"), false));

  // The app's code hides the certificate note, so the card's contents change with the switch; the
  // position is taken before it to show that the options stay put.
  const QPoint choiceAt = camera->mapTo(&window, QPoint());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  settle();
  EXPECT_EQ(camera->mapTo(&window, QPoint()), choiceAt) << "the choice moved away from where it was made";
  EXPECT_EQ(QApplication::focusWidget(), app);
  EXPECT_EQ(card->code(), ui::PairCode::app);
  EXPECT_TRUE(shownCode(*card) == QByteArray::fromStdString(state->pairing.invite->toUri()));
  EXPECT_EQ(readOut(app), std::make_pair(QStringLiteral("Tolka app"), true));
  EXPECT_EQ(readOut(camera).second, false);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_EQ(card->code(), ui::PairCode::camera);
  // As one stop of the Tab order: out to the copy button, and back in on the chosen option.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(*card, "copyCode"));
  // Qt reports Shift+Tab as Key_Backtab. The Left key above chose the camera option; were the
  // options two separate stops, the focus would land on the app option, the nearer one.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), camera);
}

// Cuts the refresh from four minutes to 40 ms, so the timer fires well within the two seconds
// eventually() waits.
class PairCardRefreshTest : public PairOverlayTest {
 protected:
  PairCardRefreshTest() : PairOverlayTest(40ms) {}
};

TEST_F(PairCardRefreshTest, CopiedStaysThroughARefreshAndANewCardStartsClearedWithItsOwnTimer) {
  auto first = pairing(true, nullptr, nullptr);
  overlay.render(*first);
  ui::PairCard* card = overlay.card();
  ASSERT_NE(card, nullptr);
  auto* copy = child<QPushButton>(*card, "copyCode");
  EXPECT_EQ(copy->text(), "Copy code as text (for the test sender)");
  copy->click();
  const QByteArray firstUri = QByteArray::fromStdString(first->pairing.invite->toWebAddress());
  EXPECT_TRUE(QApplication::clipboard()->text().toUtf8() == firstUri) << "the clipboard holds another text";
  EXPECT_EQ(copy->text(), "Copied");

  // The card asks for a fresh code by itself; the controller answers with a new invite.
  ASSERT_TRUE(eventually([&] { return !actions.calls.empty(); }));
  EXPECT_EQ(actions.calls.front(), "showPairingCode");
  auto refreshed = pairing(false, nullptr, nullptr);
  refreshed->pairing.invite = sampleInvite("bmV3LXNlY3JldC1uZXctc2VjcmV0");
  overlay.render(*refreshed);
  // The same card object must remain, or copy, looked up before the refresh, would point to a
  // deleted button below.
  EXPECT_EQ(overlay.card(), card);
  EXPECT_TRUE(shownCode(*card) == QByteArray::fromStdString(refreshed->pairing.invite->toWebAddress()))
      << "the card still shows the first code";
  EXPECT_TRUE(card->copied());
  EXPECT_EQ(copy->text(), "Copied");

  // A request takes the card's place: the card and its timer are gone.
  overlay.render(*pairing(true, "Pixel 8", nullptr));
  EXPECT_EQ(overlay.card(), nullptr);
  settle();
  // Cleared after a settle, so calls made while the card was still there do not count; a timer
  // left behind would add to the list during the next two.
  actions.calls.clear();
  settle();
  settle();
  EXPECT_TRUE(actions.calls.empty()) << "a closed card still refreshes";

  // Declined: a new card, flag cleared.
  overlay.render(*first);
  ASSERT_NE(overlay.card(), nullptr);
  // This is the invite that was copied at the start, yet the flag is off: it belongs to the card,
  // not to the code.
  EXPECT_FALSE(overlay.card()->copied());
  EXPECT_EQ(child<QPushButton>(*overlay.card(), "copyCode")->text(), "Copy code as text (for the test sender)");
}

}  // namespace
}  // namespace tolka::test
