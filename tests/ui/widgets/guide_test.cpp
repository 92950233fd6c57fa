/*
 * Checks the guide at three levels: the bare SetupGuide with its two callbacks, GuideOverlay
 * around it, and MainWindow, where the pairing overlay takes precedence. At the upper two levels a
 * state snapshot goes in through render() and user input comes out as calls recorded by
 * FakeActions. Those calls change no snapshot, so a test closes or reopens the guide by rendering
 * another one. A guide is dropped once guideOpen is false, but only hidden while pairing is under
 * way.
 */
#include "desktop/ui/guide_overlay.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/pair_overlay.h"
#include "shared_ui/guide.h"
#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

namespace tolka::test {
namespace {

class SetupGuideTest : public testing::Test {
 protected:
  SetupGuideTest()
      : guide(ui::guideSteps(), "Last", [this] { calls.push_back("finish"); }, [this] { calls.push_back("close"); }) {
    guide.resize(560, 540);
    guide.show();
  }

  QPushButton* button(const QString& name) { return child<QPushButton>(guide, name); }

  // Declared before the guide, so the list its callbacks write to outlives it.
  std::vector<std::string> calls;
  ui::SetupGuide guide;
};

TEST_F(SetupGuideTest, ButtonsAndKeysStopAtBothEnds) {
  ASSERT_EQ(guide.count(), 4);
  auto* skip = button("skip");
  // Skip's place is noted while it is visible; on the last page it is hidden but must keep its
  // room in the layout.
  const QRect skipPlace = skip->geometry();
  EXPECT_EQ(guide.current(), 0);
  EXPECT_TRUE(button("back")->isHidden());
  EXPECT_FALSE(skip->isHidden());
  EXPECT_EQ(button("next")->text(), "Next");
  pressKey(&guide, Qt::Key_Left);
  EXPECT_EQ(guide.current(), 0);

  pressKey(&guide, Qt::Key_Right);
  EXPECT_EQ(guide.current(), 1);
  EXPECT_FALSE(button("back")->isHidden());
  button("next")->click();
  button("next")->click();
  EXPECT_EQ(guide.current(), 3);
  EXPECT_TRUE(skip->isHidden());
  EXPECT_EQ(skip->geometry(), skipPlace) << "the hidden Skip gave up its place";
  EXPECT_EQ(button("next")->text(), "Last");
  EXPECT_EQ(child<QWidget>(guide, "dots")->accessibleName(), "Step 4 of 4");
  // Neither the arrow key nor a page number past the end counts as finishing; that takes the
  // button click below.
  pressKey(&guide, Qt::Key_Right);
  guide.goTo(7);
  EXPECT_EQ(guide.current(), 3);
  EXPECT_TRUE(calls.empty());

  button("next")->click();
  EXPECT_EQ(calls, std::vector<std::string>{"finish"});
  // Finishing left the page alone: from page 3, Back gives 2 and the left key gives 1.
  button("back")->click();
  pressKey(&guide, Qt::Key_Left);
  EXPECT_EQ(guide.current(), 1);
  EXPECT_EQ(child<QWidget>(guide, "dots")->accessibleName(), "Step 2 of 4");
  skip->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"finish", "close"}));
}

// Bodies of different lengths move neither the picture nor the title from page to page.
TEST_F(SetupGuideTest, PictureAndTitleStayInPlaceFromPageToPage) {
  settle();
  const auto titles = guide.findChildren<QLabel*>("guideTitle");
  ASSERT_EQ(titles.size(), 4);
  std::vector<int> tops;
  for (int page = 0; page < guide.count(); ++page) {
    guide.goTo(page);
    settle();
    // A title's own y is relative to its parent, so it is mapped to the guide to make the pages
    // comparable.
    tops.push_back(titles[page]->mapTo(&guide, QPoint()).y());
  }
  EXPECT_EQ(std::count(tops.begin(), tops.end(), tops.front()), 4) << tops[0] << " " << tops[1] << " " << tops[2] << " " << tops[3];
}

TEST_F(SetupGuideTest, DraggingThePagesMovesTheCurrentPage) {
  // A QScrollArea gets its mouse input through the viewport, so the events go there.
  auto* viewport = child<QScrollArea>(guide, "guidePages")->viewport();
  const auto drag = [&](int from, int to) {
    const QPointF start(from, 100), end(to, 100);
    // Qt takes the button that caused the event, then the buttons held after it: left and left for
    // a press, none and left for a move, left and none for a release.
    QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent move(QEvent::MouseMove, end, viewport->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, viewport->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
  };
  // Moving 250 pixels to the left turns one page forward, 20 pixels are too few, and 300 to the
  // right turn back.
  drag(400, 150);
  EXPECT_EQ(guide.current(), 1);
  // A short drag springs back.
  drag(300, 280);
  EXPECT_EQ(guide.current(), 1);
  drag(100, 400);
  EXPECT_EQ(guide.current(), 0);
  EXPECT_TRUE(child<QPushButton>(guide, "back")->isHidden());
}

TEST(GuideOverlay, FinishingOpensTheCodeOnlyWhenNoPhoneIsPaired) {
  struct Case {
    std::vector<Phone> phones;
    QString last;
    std::vector<std::string> calls;
  };
  // Without a phone, closing must come before showing the code, as the calls are compared in
  // order.
  const Case cases[] = {
      {{}, "Pair a phone", {"closeGuide", "showPairingCode"}},
      {{phone("p1", "Pixel 8")}, "Done", {"closeGuide"}},
  };
  for (const auto& c : cases) {
    FakeActions actions;
    QWidget window;
    window.resize(1000, 760);
    ui::GuideOverlay overlay(actions, &window);
    overlay.cover();
    window.show();
    auto state = readyState(c.phones);
    state->guideOpen = true;
    overlay.render(*state);
    ASSERT_NE(overlay.guide(), nullptr);
    EXPECT_LE(overlay.content()->width(), 560);
    EXPECT_LE(overlay.content()->height(), 540);
    for (int page = 0; page < 3; ++page) child<QPushButton>(*overlay.guide(), "next")->click();
    auto* last = child<QPushButton>(*overlay.guide(), "next");
    EXPECT_EQ(last->text(), c.last);
    last->click();
    EXPECT_EQ(actions.calls, c.calls);
  }
}

TEST(GuideOverlay, TheBarrierClosesItAndItStartsOverWhenOpenedAgain) {
  FakeActions actions;
  QWidget window;
  window.resize(1000, 760);
  ui::GuideOverlay overlay(actions, &window);
  overlay.cover();
  auto state = readyState();
  state->guideOpen = true;
  overlay.render(*state);
  overlay.guide()->goTo(2);
  // The card is at most 560 by 540 in a window of 1000 by 760, and this corner lies on the barrier
  // around it.
  click(&overlay, QPoint(4, 4));
  EXPECT_EQ(actions.calls, std::vector<std::string>{"closeGuide"});

  auto closed = readyState();
  overlay.render(*closed);
  EXPECT_EQ(overlay.guide(), nullptr);
  // The guide that stood on page 2 went with the closed snapshot; this is a new one, so it starts
  // at page 0.
  overlay.render(*state);
  ASSERT_NE(overlay.guide(), nullptr);
  EXPECT_EQ(overlay.guide()->current(), 0);
}

TEST(MainWindowOverlays, PairingHidesTheOpenGuideWhichComesBackOnItsPageAfterwards) {
  FakeActions actions;
  ui::MainWindow window(actions);
  window.resize(1280, 820);
  auto guideOnly = readyState();
  guideOnly->guideOpen = true;
  window.render(guideOnly);
  // isHidden() reports explicit hiding, so it can be checked although this window is never shown.
  EXPECT_FALSE(window.guideOverlay().isHidden());
  EXPECT_TRUE(window.pairOverlay().isHidden());
  window.guideOverlay().guide()->goTo(1);

  auto pairing = readyState();
  // guideOpen stays true here, which is why the guide survives behind the pairing card and still
  // knows its page.
  pairing->guideOpen = true;
  pairing->pairing.stage = desktop::PairingStage::codeShown;
  pairing->pairing.invite = sampleInvite();
  window.render(pairing);
  EXPECT_TRUE(window.guideOverlay().isHidden());
  EXPECT_FALSE(window.pairOverlay().isHidden());
  EXPECT_EQ(window.pairOverlay().geometry(), window.rect());

  window.render(guideOnly);
  EXPECT_FALSE(window.guideOverlay().isHidden());
  EXPECT_TRUE(window.pairOverlay().isHidden());
  EXPECT_EQ(window.guideOverlay().guide()->current(), 1);
}

}  // namespace
}  // namespace tolka::test
