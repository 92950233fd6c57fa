/*
 * Checks the list of paired phones: the wording of the paired line, the guide offered when the
 * list is empty, one card per phone, and removal behind a question. The fixture tests render a
 * snapshot into a visible view and find widgets by object name; where they click, the effect is
 * read from the calls the fake actions recorded.
 */
#include "desktop/ui/confirm_dialog.h"
#include "desktop/ui/phones_view.h"
#include "shared_ui/theme.h"
#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace tolka::test {
namespace {

using Clock = std::chrono::system_clock;

// Day names go by the calendar, not by hours: 23:40 on the 15th is only 20 h 20 min before now,
// yet counts as yesterday. Older dates carry the year only when it is not the current one.
TEST(PairedLine, IsTheWhenTextInLowerCase) {
  const auto now = localTime(2026, 12, 16, 20, 0);
  const std::pair<Clock::time_point, QString> cases[] = {
      {localTime(2026, 12, 16, 9, 5), "Paired today 09:05"},
      {localTime(2026, 12, 15, 23, 40), "Paired yesterday 23:40"},
      {localTime(2026, 3, 5, 12, 0), "Paired 5 mar"},
      {localTime(2023, 3, 5, 12, 0), "Paired 5 mar 2023"},
  };
  for (const auto& [time, expected] : cases) EXPECT_EQ(ui::pairedLine(time, now), expected);
}

class PhonesViewTest : public testing::Test {
 protected:
  PhonesViewTest() : view(actions) {
    view.resize(900, 700);
    view.show();
  }

  FakeActions actions;
  ui::PhonesView view;
};

TEST_F(PhonesViewTest, WithNoPhoneItOffersTheGuide) {
  view.render(*readyState());
  auto* empty = child<QFrame>(view, "noPhones");
  ASSERT_NE(empty, nullptr);
  const auto labels = empty->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.first()->text(),
            "No phones yet. Click “Pair a phone” and scan the code with your phone’s camera.");
  child<QPushButton>(*empty, "howToConnect")->click();
  EXPECT_EQ(actions.calls, std::vector<std::string>{"openGuide"});
}

TEST_F(PhonesViewTest, OneCardPerPhoneInOrderWithTheIconOfItsPlatform) {
  auto anna = phone("p2", "Anna’s iPhone", "ios");
  // Set to now because the last check expects a line that starts with today's wording.
  anna.pairedAt = Clock::now();
  view.render(*readyState({phone("p1", "Pixel 8", "android"), anna, phone("p3", "build box", "cli"),
                           phone("p4", "Tablet", "windows"), phone("p5", "iPhone", "ios-browser")}));
  settle();
  EXPECT_EQ(view.findChild<QFrame*>("noPhones"), nullptr);
  const std::pair<const char*, ui::Icon> expected[] = {{"p1", ui::Icon::phoneAndroid},
                                                       {"p2", ui::Icon::phoneIphone},
                                                       {"p3", ui::Icon::terminal},
                                                       {"p4", ui::Icon::devices},
                                                       {"p5", ui::Icon::phoneIphone}};
  // Starts below zero so that a first card at the very top, y = 0, still counts as lower.
  int previousTop = -1;
  for (const auto& [id, icon] : expected) {
    auto* card = child<QFrame>(view, QStringLiteral("phone-") + id);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(child<QLabel>(*card, "platformIcon")->text(), ui::iconText(icon)) << id;
    EXPECT_GT(card->y(), previousTop) << id;
    previousTop = card->y();
  }
  auto* annaCard = child<QFrame>(view, "phone-p2");
  EXPECT_EQ(child<QLabel>(*annaCard, "phoneName")->text(), "Anna’s iPhone");
  EXPECT_TRUE(child<QLabel>(*annaCard, "pairedAt")->text().startsWith("Paired today "));
}

TEST_F(PhonesViewTest, RemoveAsksFirstAndOnlyYesUnpairs) {
  view.render(*readyState({phone("p1", "Pixel 8"), phone("p2", "Anna’s iPhone", "ios")}));
  settle();
  // The second phone is used, so the recorded id p2 shows that the button acts for its own card.
  // The button is looked up once and must survive all four dialogs.
  auto* remove = child<QPushButton>(*child<QFrame>(view, "phone-p2"), "remove");
  struct Case {
    const char* how;
    std::function<void(QWidget*)> answer;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"Cancel", [](QWidget* dialog) { child<QPushButton>(*dialog, "cancel")->click(); }, {}},
      {"Escape", [](QWidget* dialog) { pressKey(dialog, Qt::Key_Escape); }, {}},
      {"a click beside it", [](QWidget* dialog) { click(dialog, QPoint(-20, -20)); }, {}},
      {"Remove", [](QWidget* dialog) { child<QPushButton>(*dialog, "answer")->click(); }, {"unpair p2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    actions.calls.clear();
    QString title, text;
    // Set up before the click, since the dialog is answered during click(): the checks right after
    // it already rely on title and text being filled.
    whenModalShown([&](QWidget* dialog) {
      title = child<QLabel>(*dialog, "confirmTitle")->text();
      text = child<QLabel>(*dialog, "confirmText")->text();
      c.answer(dialog);
    });
    remove->click();
    EXPECT_EQ(title, "Remove Anna’s iPhone?");
    EXPECT_EQ(text, "It will need to pair again before it can send files here.");
    EXPECT_EQ(actions.calls, c.calls);
  }
}

TEST_F(PhonesViewTest, TheSameSnapshotAgainKeepsTheCards) {
  const auto state = readyState({phone("p1", "Pixel 8")});
  view.render(*state);
  // QPointer turns null when its widget is destroyed, so a card that was rebuilt would be noticed
  // even if the new one looked the same.
  const QPointer<QFrame> card = child<QFrame>(view, "phone-p1");
  view.render(*state);
  settle();
  EXPECT_FALSE(card.isNull());
}

}  // namespace
}  // namespace tolka::test
