/*
 * Follows sending from the choice of phone to the choice of files: without a phone a hint appears,
 * a single phone is taken directly, and with several a dialog asks; the picker opens only if no
 * files were given. The fixture replaces the file picker with a callback, and the outcome is read
 * from its recorded labels, the snack bar and the fake actions.
 */
#include "desktop/ui/send_to_phone.h"
#include "desktop/ui/snack_bar.h"
#include "shared_ui/theme.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <fstream>

namespace tolka::test {
namespace {

namespace fs = std::filesystem;

class SendToPhoneTest : public testing::Test {
 protected:
  // The files are really written, because paths that do not exist are left out when sending.
  SendToPhoneTest() : snackBar(&window) {
    window.resize(900, 600);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
      files.push_back(folder.path() / name);
      std::ofstream(files.back()) << name;
    }
  }

  // nullopt for given means that no files were chosen yet, so the picker is asked. It notes the
  // label it was opened with and returns picked, where empty stands for cancelled.
  void send(const desktop::AppState& state, std::optional<std::vector<fs::path>> given) {
    ui::sendToPhone(&window, snackBar, state, actions, std::move(given), [this](QWidget*, const QString& label) {
      pickerLabels.push_back(label);
      return picked;
    });
  }

  TempDir folder;
  std::vector<fs::path> files;
  QWidget window;
  ui::SnackBar snackBar;
  FakeActions actions;
  std::vector<fs::path> picked;
  std::vector<QString> pickerLabels;
};

TEST(PhoneChoiceTitle, NamesHowManyFiles) {
  EXPECT_EQ(ui::phoneChoiceTitle(std::nullopt), "Send to which phone?");
  EXPECT_EQ(ui::phoneChoiceTitle(1), "Send the file to…");
  EXPECT_EQ(ui::phoneChoiceTitle(3), "Send 3 files to…");
}

TEST_F(SendToPhoneTest, WithoutPhoneShowsTheSnackBarAndStops) {
  send(*readyState(), files);
  EXPECT_TRUE(actions.calls.empty());
  EXPECT_TRUE(pickerLabels.empty());
  EXPECT_EQ(snackBar.text(),
            "Pair a phone first: click “Pair a phone” and scan the code with your phone’s camera.");
}

TEST_F(SendToPhoneTest, OnePhoneWithoutFilesOpensThePickerNamingIt) {
  // b.jpg, missing.jpg and a.jpg go in; b.jpg and a.jpg come out, so missing files are dropped and
  // the picked order is kept.
  picked = {files[1], folder.path() / "missing.jpg", files[0]};
  send(*readyState({phone("p1", "Pixel")}), std::nullopt);
  EXPECT_EQ(pickerLabels, std::vector<QString>{"Send to Pixel"});
  ASSERT_EQ(actions.sent.size(), 1u);
  EXPECT_EQ(actions.sent[0].files, (std::vector<fs::path>{files[1], files[0]}));
}

TEST_F(SendToPhoneTest, CancelledPickerSendsNothing) {
  send(*readyState({phone("p1", "Pixel")}), std::nullopt);
  EXPECT_EQ(pickerLabels.size(), 1u);
  EXPECT_TRUE(actions.calls.empty());
}

TEST_F(SendToPhoneTest, SeveralPhonesAskWhichOneWithTheirPlatformIcons) {
  const auto state = readyState({phone("p1", "Pixel", "android-browser"), phone("p2", "Anna’s iPhone", "ios"),
                                 phone("p3", "Terminal", "cli")});
  QString title;
  std::vector<QString> icons;
  // The handler is in place before send(), which returns only once the dialog has been answered.
  whenModalShown([&](QWidget* dialog) {
    title = dialog->findChild<QLabel*>("phoneChoiceTitle")->text();
    for (int index = 0; index < 3; ++index) {
      auto* option = dialog->findChild<QPushButton*>(QStringLiteral("phone-%1").arg(index));
      icons.push_back(option->findChild<QLabel*>("phoneIcon")->text());
    }
    // Options are named by position from 0, not by device id, so phone-1 is the second phone, p2.
    dialog->findChild<QPushButton*>("phone-1")->click();
  });
  send(*state, files);
  EXPECT_EQ(title, "Send 3 files to…");
  // The same icons as the Phones view lists them by.
  EXPECT_EQ(icons, (std::vector<QString>{ui::iconText(ui::Icon::phoneAndroid), ui::iconText(ui::Icon::phoneIphone),
                                         ui::iconText(ui::Icon::terminal)}));
  ASSERT_EQ(actions.sent.size(), 1u);
  EXPECT_EQ(actions.sent[0].deviceId, "p2");
  EXPECT_EQ(actions.sent[0].files, files);
}

TEST_F(SendToPhoneTest, ClosingThePhoneChoiceStops) {
  whenModalShown([](QWidget* dialog) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
  });
  send(*readyState({phone("p1", "Pixel"), phone("p2", "Tab")}), std::nullopt);
  // No files were given here, so the picker would be next; closing the choice must stop before it.
  EXPECT_TRUE(pickerLabels.empty());
  EXPECT_TRUE(actions.calls.empty());
}

TEST_F(SendToPhoneTest, ChosenPhoneNamesThePickerWhenNoFilesWereGiven) {
  QString title;
  whenModalShown([&](QWidget* dialog) {
    title = dialog->findChild<QLabel*>("phoneChoiceTitle")->text();
    dialog->findChild<QPushButton*>("phone-1")->click();
  });
  send(*readyState({phone("p1", "Pixel"), phone("p2", "Tab")}), std::nullopt);
  EXPECT_EQ(title, "Send to which phone?");
  // picked is empty, so the run ends at the picker; the label already shows that the choice was
  // passed on.
  EXPECT_EQ(pickerLabels, std::vector<QString>{"Send to Tab"});
}

}  // namespace
}  // namespace tolka::test
