/*
 * Drives the main window and its tray menu with a recording FakeActions in place of the real
 * controller. The window is given a callback that tells whether a tray exists, which decides what
 * closing does. The tray works on that same window and the same actions, so a menu click can show
 * up as a recorded call, as a change of the window, or as both.
 */
#include "desktop/ui/first_run_page.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/root.h"
#include "desktop/ui/tray.h"
#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace tolka::test {
namespace {

TEST(Root, FirstRunPageUntilTheFirewallIsExplained) {
  FakeActions actions;
  ui::TolkaDesktop window(actions, [] { return true; });
  auto state = readyState();
  // This flag is the only thing set apart from the ready state, so it alone brings up the
  // first-run page. Once a state without it is rendered, the page is gone.
  state->needsFirewallExplanation = true;
  window.render(state);
  EXPECT_TRUE(window.showsFirstRunPage());
  EXPECT_EQ(child<QLabel>(window, "firstRunHeading")->text(), "One thing before we start");
  child<QPushButton>(window, "continue")->click();
  EXPECT_EQ(actions.calls, std::vector<std::string>{"acknowledgeFirewall"});

  window.render(readyState());
  EXPECT_FALSE(window.showsFirstRunPage());
}

TEST(Root, WindowOptionsOfANormalAndAHiddenStart) {
  FakeActions actions;
  ui::TolkaDesktop normal(actions, [] { return true; });
  ui::prepareWindow(normal, false);
  EXPECT_EQ(normal.windowTitle(), "Tolka");
  EXPECT_EQ(normal.minimumSize(), QSize(900, 600));
  EXPECT_EQ(normal.size(), QSize(1280, 820));

  ui::TolkaDesktop hidden(actions, [] { return true; });
  ui::prepareWindow(hidden, true);
  EXPECT_EQ(hidden.windowTitle(), "Tolka");
  EXPECT_EQ(hidden.minimumSize(), QSize(900, 600));
  // A hidden start does not take the normal 1280 by 820 size; such a window is maximized when it
  // is first brought forward.
  EXPECT_NE(hidden.size(), QSize(1280, 820));
  EXPECT_TRUE(hidden.isHidden());
}

TEST(Root, ClosingHidesToTheTrayOrMinimizesWithoutOne) {
  FakeActions actions;
  for (const bool tray : {true, false}) {
    ui::TolkaDesktop window(actions, [tray] { return tray; });
    window.render(readyState());
    window.show();
    // close() returns false because the window refuses the close event, with a tray as well as
    // without one. Only the outcome differs: hidden with a tray, minimized without.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(window.isHidden(), tray);
    EXPECT_EQ(window.isMinimized(), !tray);
  }
  ui::TolkaDesktop window(actions, [] { return true; });
  window.show();
  window.closeForGood();
  EXPECT_TRUE(window.isHidden());
}

TEST(Root, BringForwardMaximizesOnlyAWindowHiddenInTheTray) {
  FakeActions actions;
  ui::TolkaDesktop window(actions, [] { return true; });
  ui::prepareWindow(window, true);
  window.bringForward();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isMaximized());

  // Clears the maximized state first. Qt keeps that state through showMinimized(), so the last
  // check could otherwise not tell whether bringForward() had maximized the window.
  window.showNormal();
  window.showMinimized();
  window.bringForward();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_FALSE(window.isMaximized());
}

class TrayTest : public testing::Test {
 protected:
  // The final true stands for a hidden start, which is why maximizeOnShow() begins as true. The
  // window is not shown here, so each test starts with it hidden.
  TrayTest() : window(actions, [] { return true; }), tray(window, actions, [] { return std::filesystem::path(); }, true) {
    tray.init();
  }
  void click(const QString& key) { child<QAction>(tray.menu(), key)->trigger(); }

  FakeActions actions;
  ui::TolkaDesktop window;
  // Comes after the window and the actions it uses, so that it is destroyed before them.
  ui::TolkaTray tray;
};

TEST_F(TrayTest, MenuKeysAndLabelsInOrder) {
  std::vector<std::pair<QString, QString>> items;
  for (const QAction* action : tray.menu().actions()) {
    items.emplace_back(action->objectName(), action->isSeparator() ? "-" : action->text());
  }
  EXPECT_EQ(items, (std::vector<std::pair<QString, QString>>{{"open", "Open Tolka"},
                                                            {"pair", "Pair a phone..."},
                                                            {"folder", "Open received files"},
                                                            {"", "-"},
                                                            {"quit", "Quit Tolka"}}));
  EXPECT_EQ(tray.toolTip(), "Tolka");
}

TEST_F(TrayTest, FirstShowAfterAHiddenStartIsMaximized) {
  EXPECT_TRUE(tray.maximizeOnShow());
  click("open");
  EXPECT_FALSE(tray.maximizeOnShow());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isMaximized());
  // The request to maximize is used up by the first "open". Returning to normal size and hiding
  // again shows that the second "open" leaves the size alone.
  window.showNormal();
  window.hide();
  click("open");
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMaximized());
}

TEST_F(TrayTest, PairAsksForACodeAndShowsTheWindow) {
  click("pair");
  EXPECT_EQ(actions.calls, std::vector<std::string>{"showPairingCode"});
  EXPECT_TRUE(window.isVisible());
}

TEST_F(TrayTest, QuitGoesThroughTheControllerAndUnknownKeysDoNothing) {
  // No menu entry has this key, so the handler is called directly instead of through click().
  tray.onTrayMenuItemClick("settings");
  EXPECT_TRUE(actions.calls.empty());
  EXPECT_TRUE(window.isHidden());
  click("quit");
  EXPECT_EQ(actions.calls, std::vector<std::string>{"quit"});
}

}  // namespace
}  // namespace tolka::test
