/*
 * Checks the settings page against snapshots: the rows about this computer, the save folder, the
 * start-up switch and the reset question. Folder picking and folder opening are callbacks that
 * record their arguments, and the other effects are read from the fake actions.
 */
#include "desktop/platform/wording.h"
#include "desktop/ui/settings_view.h"
#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <optional>

namespace tolka::test {
namespace {

using desktop::ReceiverStatus;

// The callbacks write to members of the fixture, so view is declared last: it is built after them
// and destroyed before them.
class SettingsViewTest : public testing::Test {
 protected:
  SettingsViewTest()
      : view(
            actions, nullptr,
            [this](QWidget*, const std::filesystem::path& start) {
              pickerStarts.push_back(start);
              // picked starts as an empty path, which stands for a cancelled picker.
              return picked;
            },
            [this](const std::filesystem::path& folder) { opened.push_back(folder); }) {
    view.resize(900, 1200);
  }

  // The rows of "This computer" on show, as "Label=value".
  std::vector<std::string> rows() {
    std::vector<std::string> shown;
    // The order of these labels sets the order of the result, so the tests compare which rows show
    // and their text, not their places on the page.
    for (const char* label : {"Name", "Status", "Address", "Port", "Finding by name"}) {
      auto* row = child<QWidget>(view, QStringLiteral("row-") + label);
      // isHidden() tells of the row's own setting; isVisible() would be false for each row here,
      // because the view itself is not shown.
      if (row && !row->isHidden()) {
        shown.push_back(std::string(label) + "=" +
                        child<QLabel>(*row, QStringLiteral("value-") + label)->text().toStdString());
      }
    }
    return shown;
  }

  FakeActions actions;
  std::vector<std::filesystem::path> pickerStarts;
  std::filesystem::path picked;
  std::vector<std::filesystem::path> opened;
  ui::SettingsView view;
};

// One view goes through all the cases in turn, so rows shown for the first two must be hidden
// again: five rows while ready, then two while starting or failed.
TEST_F(SettingsViewTest, ThisComputerShowsAddressPortAndFindingOnlyWhileReady) {
  struct Case {
    ReceiverStatus status;
    std::optional<std::string> startError;
    std::vector<std::string> addresses;
    std::optional<std::string> advertiseError;
    std::vector<std::string> rows;
  };
  const std::string name = "Name=studio-desktop";
  // Ready without addresses reads "No network", and an advertising error replaces the Bonjour text
  // without changing the status. A failure with no reason drops the colon and what follows it.
  const Case cases[] = {
      {ReceiverStatus::ready, {}, {"192.168.1.20", "10.0.0.7"}, {},
       {name, "Status=Ready to receive", "Address=192.168.1.20, 10.0.0.7", "Port=52530",
        "Finding by name=On (Bonjour)"}},
      {ReceiverStatus::ready, {}, {}, "Avahi is not running",
       {name, "Status=Ready to receive", "Address=No network", "Port=52530",
        "Finding by name=Unavailable; phones use the address they paired with"}},
      {ReceiverStatus::waiting, {}, {"192.168.1.20"}, {}, {name, "Status=Starting…"}},
      {ReceiverStatus::starting, {}, {"192.168.1.20"}, {}, {name, "Status=Starting…"}},
      {ReceiverStatus::failed, "Port 52530 is in use", {}, {}, {name, "Status=Not running: Port 52530 is in use"}},
      {ReceiverStatus::failed, {}, {}, {}, {name, "Status=Not running"}},
  };
  for (const auto& c : cases) {
    auto state = sampleState(c.status);
    state->startError = c.startError;
    state->addresses = c.addresses;
    state->advertiseError = c.advertiseError;
    // A port left over from an earlier run is never shown while the service does not run.
    state->port = 52530;
    view.render(*state);
    EXPECT_EQ(rows(), c.rows);
  }
}

TEST_F(SettingsViewTest, TheFolderPickerStartsInTheSaveFolderAndCancellingChangesNothing) {
  auto state = readyState();
  state->settings.saveDir = "/home/ana/Downloads/Tolka";
  view.render(*state);
  EXPECT_EQ(child<QLabel>(view, "saveDir")->text(), "/home/ana/Downloads/Tolka");
  auto* change = child<QPushButton>(view, "changeFolder");
  // picked is still empty on this first click, so no call may follow; the picker itself has been
  // opened, as the two recorded starts below show.
  change->click();
  EXPECT_TRUE(actions.calls.empty());
  picked = "/media/photos";
  change->click();
  EXPECT_EQ(pickerStarts, (std::vector<std::filesystem::path>{state->settings.saveDir, state->settings.saveDir}));
  EXPECT_EQ(actions.calls, std::vector<std::string>{"changeSaveDir /media/photos"});

  // The new folder was only asked for. No snapshot with it has been rendered, so the old one is
  // still opened.
  child<QPushButton>(view, "openFolder")->click();
  EXPECT_EQ(opened, std::vector<std::filesystem::path>{state->settings.saveDir});
}

TEST_F(SettingsViewTest, TheSwitchShowsTheSettingAndOnlyTheUserTogglesIt) {
  auto state = readyState();
  state->settings.startWithWindows = false;
  view.render(*state);
  auto* toggle = child<QCheckBox>(view, "startWithWindows");
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(toggle->accessibleName().toStdString(), desktop::startupSwitchWording().title);
  toggle->click();
  EXPECT_EQ(actions.calls, std::vector<std::string>{"setStartWithWindows on"});

  state->settings.startWithWindows = true;
  view.render(*state);
  // Rendering a changed setting, and then the same one again, must not count as a click: the list
  // below holds just the two calls made by the user.
  view.render(*state);
  EXPECT_TRUE(toggle->isChecked());
  toggle->click();
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"setStartWithWindows on", "setStartWithWindows off"}));
}

TEST_F(SettingsViewTest, SaysUnderTheSwitchWhenTheReceiverServiceStartsAtSignInInstead) {
  auto state = readyState();
  view.render(*state);
  auto* heldBack = child<QLabel>(view, "startupHeldBack");
  EXPECT_TRUE(heldBack->isHidden());
  state->startupHeldBack = true;
  view.render(*state);
  EXPECT_FALSE(heldBack->isHidden());
  EXPECT_EQ(heldBack->text().toStdString(), desktop::startupSwitchWording().heldBack);
  // Checked apart from the wording, because comparing with the function alone would pass for any
  // text it returned.
  EXPECT_NE(heldBack->text().toStdString().find("tolka-receiver.service"), std::string::npos);
}

TEST(ResetQuestion, NamesTheOnePhoneCountsSeveralAndAnnouncesTheCodeForNone) {
  EXPECT_EQ(ui::resetQuestion({}), "No phones are paired. Tolka shows a new pairing code.");
  EXPECT_EQ(ui::resetQuestion({phone("p1", "Pixel 8")}),
            "Pixel 8 will be removed and has to pair again. Your received files stay.");
  EXPECT_EQ(ui::resetQuestion({phone("p1", "A"), phone("p2", "B"), phone("p3", "C")}),
            "All 3 phones will be removed and have to pair again. Your received files stay.");
}

TEST_F(SettingsViewTest, ResetAsksWithTheCountOfItsOpeningAndOnlyResetResets) {
  // One phone is paired, so each question names it; asking needs no new snapshot between the four
  // rounds.
  view.render(*readyState({phone("p1", "Pixel 8")}));
  auto* reset = child<QPushButton>(view, "reset");
  EXPECT_EQ(reset->text(), "Reset Tolka…");
  struct Case {
    const char* how;
    std::function<void(QWidget*)> answer;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"Escape", [](QWidget* dialog) { pressKey(dialog, Qt::Key_Escape); }, {}},
      {"Cancel", [](QWidget* dialog) { child<QPushButton>(*dialog, "cancel")->click(); }, {}},
      {"a click beside it", [](QWidget* dialog) { click(dialog, QPoint(-20, -20)); }, {}},
      {"Reset", [](QWidget* dialog) { child<QPushButton>(*dialog, "answer")->click(); }, {"reset"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    actions.calls.clear();
    QString title, text, answer;
    // The strings are filled from inside the dialog, while click() is still running, and are
    // declared per round so that no text from an earlier dialog can pass.
    whenModalShown([&](QWidget* dialog) {
      title = child<QLabel>(*dialog, "confirmTitle")->text();
      text = child<QLabel>(*dialog, "confirmText")->text();
      answer = child<QPushButton>(*dialog, "answer")->text();
      c.answer(dialog);
    });
    reset->click();
    EXPECT_EQ(title, "Reset Tolka?");
    EXPECT_EQ(text, "Pixel 8 will be removed and has to pair again. Your received files stay.");
    EXPECT_EQ(answer, "Reset");
    EXPECT_EQ(actions.calls, c.calls);
  }
}

}  // namespace
}  // namespace tolka::test
