/*
 * Drives a whole MainWindow from both sides: state snapshots go in through render(), and clicks,
 * keys, drags and accessible presses arrive as user input. What the window asks for is read back
 * from FakeActions, which records calls without changing a snapshot, so each test renders the next
 * state itself. The first tests cover what the window displays, the middle ones dragging and
 * dropping files, and the last ones what an open overlay or dialog must block and how the keyboard
 * focus returns.
 */
#include "desktop/platform/wording.h"
#include "desktop/ui/drop_hint.h"
#include "desktop/ui/guide_overlay.h"
#include "desktop/ui/pair_overlay.h"
#include "desktop/ui/elided_label.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/network_warning.h"
#include "desktop/ui/sidebar.h"
#include "desktop/ui/snack_bar.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <fstream>

namespace tolka::test {
namespace {

using desktop::ReceiverStatus;
using ui::MainWindow;
using ui::Section;

class MainWindowTest : public testing::Test {
 protected:
  // The lambda takes the place of a file picker: it notes each label in pickerLabels and returns
  // picked, which is empty unless a test fills it.
  MainWindowTest() : window(actions, nullptr, [this](QWidget*, const QString& label) {
    pickerLabels.push_back(label);
    return picked;
  }) {
    window.resize(1280, 820);
  }

  QString text(const QString& name) { return child<QLabel>(window, name)->text(); }
  ui::NavItem* nav(const QString& label) { return child<ui::NavItem>(window, "nav-" + label); }

  // Any type but DragEnter is sent as a leave. The file /tmp/x need not exist, since this helper
  // never drops it.
  void drag(QEvent::Type type) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/x")});
    if (type == QEvent::DragEnter) {
      QDragEnterEvent event(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&window, &event);
    } else {
      QDragLeaveEvent event;
      QApplication::sendEvent(&window, &event);
    }
  }

  void drop(const std::vector<std::filesystem::path>& paths) {
    // The events only point to this data, so it must live until both are delivered; sendEvent()
    // returns after delivery.
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
    data.setUrls(urls);
    // As a real drag: the drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent event(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
    // A drop ends the drag without a leave event, so the window has to reset its dragging state on
    // the drop as well.
    EXPECT_FALSE(window.dragging());
    settle();
  }

  // The window is given actions, and its picker uses the two lists, so it is declared last: built
  // after them and destroyed before them.
  FakeActions actions;
  std::vector<std::filesystem::path> picked;
  std::vector<QString> pickerLabels;
  MainWindow window;
};

TEST_F(MainWindowTest, StatusDecidesTheTextAndWhetherAPhoneCanBePaired) {
  const struct {
    ReceiverStatus status;
    const char* text;
    bool pairEnabled;
  } cases[] = {{ReceiverStatus::waiting, "Starting…", false},
               {ReceiverStatus::starting, "Starting…", false},
               {ReceiverStatus::ready, "Ready to receive", true},
               {ReceiverStatus::failed, "Not running", false}};
  // One window goes through the cases in turn, so each render must also undo the one before: the
  // button enabled for ready is disabled again for failed.
  for (const auto& example : cases) {
    auto state = readyState();
    state->status = example.status;
    window.render(state);
    EXPECT_EQ(text("statusText"), QString::fromUtf8(example.text));
    EXPECT_EQ(child<QPushButton>(window, "pairPhone")->isEnabled(), example.pairEnabled) << example.text;
  }
  EXPECT_EQ(ui::statusColour(ReceiverStatus::ready), ui::palette::accent);
  EXPECT_EQ(ui::statusColour(ReceiverStatus::failed), ui::palette::error);
  EXPECT_EQ(ui::statusColour(ReceiverStatus::starting), ui::palette::muted);
}

TEST_F(MainWindowTest, SidebarCountsFilesByKindAndPhones) {
  // Three photos (a.jpg, b.png, c.heic) and one each of video, document, archive and the unknown
  // .xyz add up to the 7 under All files.
  window.render(readyState({phone("p1", "Pixel"), phone("p2", "iPhone", "ios")},
                           {"a.jpg", "b.png", "clip.mp4", "notes.pdf", "backup.zip", "thing.xyz", "c.heic"}));
  const std::pair<const char*, const char*> expected[] = {{"All files", "7"}, {"Photos", "3"}, {"Videos", "1"},
                                                          {"Docs", "1"},      {"Archives", "1"}, {"Other", "1"},
                                                          {"Phones", "2"},    {"Settings", ""}};
  for (const auto& [label, count] : expected) EXPECT_EQ(nav(label)->countText(), count) << label;

  // A count of nothing reads "0", unlike Settings, which has no count and an empty text.
  window.render(readyState());
  EXPECT_EQ(nav("Photos")->countText(), "0");
  EXPECT_EQ(nav("Phones")->countText(), "0");
}

TEST_F(MainWindowTest, SidebarShowsTheComputerNameAndCallsItsActions) {
  window.render(readyState());
  auto* name = child<QLabel>(window, "computerName");
  EXPECT_EQ(name->toolTip(), "studio-desktop");
  window.show();
  settle();
  // Both labels are mapped to the window, because x() alone is relative to each label's own
  // parent.
  EXPECT_EQ(name->mapTo(&window, QPoint()).x(), child<QLabel>(window, "statusText")->mapTo(&window, QPoint()).x())
      << "the name stands under the status text";
  auto* help = child<QPushButton>(window, "help");
  EXPECT_EQ(help->toolTip(), "How to connect");
  help->click();
  child<QPushButton>(window, "pairPhone")->click();
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"openGuide", "showPairingCode"}));
}

TEST_F(MainWindowTest, NavigationSelectsOneSectionAtATime) {
  window.render(readyState());
  EXPECT_TRUE(nav("All files")->selected());
  nav("Videos")->click();
  EXPECT_EQ(window.section(), Section::videos);
  EXPECT_TRUE(nav("Videos")->selected());
  EXPECT_FALSE(nav("All files")->selected());
  EXPECT_EQ(child<ui::ElidedLabel>(window, "filesTitle")->fullText(), "Videos");
  nav("Videos")->click();
  EXPECT_EQ(window.section(), Section::videos);
}

TEST_F(MainWindowTest, OneBannerPerNetworkProblemInOrder) {
  auto state = readyState();
  // With both flags set the banner gives the public network advice and offers network settings;
  // with both clear it gives the firewall advice and offers firewall settings.
  state->networkWarnings = {{"Home", true, true}, {"Office", false, false}};
  window.render(state);
  auto banners = window.findChildren<QFrame*>("networkWarning");
  ASSERT_EQ(banners.size(), 2);
  EXPECT_EQ(banners[0]->findChild<QLabel*>("warningTitle")->text(), "Phones can’t reach this PC on “Home”");
  EXPECT_EQ(banners[0]->findChild<QLabel*>("warningBody")->text().toStdString(), desktop::publicNetworkAdvice("Home"));
  EXPECT_EQ(banners[0]->findChild<QPushButton*>("openSettings")->text(), "Open network settings");
  EXPECT_EQ(banners[1]->findChild<QLabel*>("warningBody")->text().toStdString(), desktop::firewallAdvice("Office"));
  EXPECT_EQ(banners[1]->findChild<QPushButton*>("openSettings")->text(), "Open firewall settings");

  // The same snapshot again keeps the same banners.
  window.render(state);
  // This compares widget pointers, so banners rebuilt with equal text would fail.
  EXPECT_EQ(window.findChildren<QFrame*>("networkWarning"), banners);

  banners[1]->findChild<QPushButton*>("notNow")->click();
  ASSERT_EQ(actions.putAside.size(), 1u);
  EXPECT_EQ(actions.putAside[0].networkName, "Office");

  state = readyState();
  state->networkWarnings = {{"Home", true, true}};
  window.render(state);
  // findChildren() still returns widgets that wait for deferred deletion, so pending events are
  // handled before counting.
  settle();
  EXPECT_EQ(window.findChildren<QFrame*>("networkWarning").size(), 1);
}

TEST_F(MainWindowTest, DropHintNamesWhereADropGoes) {
  // A single phone is named in the title, several are not. The note about arrival is hidden when
  // there is no phone to receive anything.
  const struct {
    std::vector<Phone> phones;
    const char* title;
    bool note;
  } cases[] = {{{}, "Pair a phone first", false},
               {{phone("p1", "Pixel")}, "Drop to send to Pixel", true},
               {{phone("p1", "Pixel"), phone("p2", "Anna’s iPhone", "ios")}, "Drop to send to a phone", true}};
  for (const auto& example : cases) {
    window.render(readyState(example.phones));
    EXPECT_EQ(text("dropHintTitle"), QString::fromUtf8(example.title));
    EXPECT_EQ(!child<QLabel>(window, "dropHintNote")->isHidden(), example.note) << example.title;
  }
  EXPECT_EQ(text("dropHintNote"), "It arrives when Tolka is open on the phone.");
}

TEST_F(MainWindowTest, DropHintShowsWhileDraggingUnlessPairing) {
  window.render(readyState());
  auto* hint = child<ui::DropHint>(window, "dropHint");
  drag(QEvent::DragEnter);
  EXPECT_TRUE(window.dragging());
  EXPECT_FALSE(hint->isHidden());
  // The hint lies over the content during a drag and must not become the target of mouse events
  // itself.
  EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
  drag(QEvent::DragLeave);
  EXPECT_TRUE(hint->isHidden());

  auto pairing = readyState();
  pairing->pairing.stage = desktop::PairingStage::justPaired;
  pairing->pairing.justPaired = "Pixel";
  window.render(pairing);
  // The drag is still tracked while the pairing card is up; only the hint is held back.
  drag(QEvent::DragEnter);
  EXPECT_TRUE(window.dragging());
  EXPECT_TRUE(hint->isHidden());
}

TEST_F(MainWindowTest, DropSendsTheRegularFilesToTheOnlyPhone) {
  TempDir folder;
  const auto photo = folder.path() / "photo.jpg";
  const auto note = folder.path() / "note.txt";
  // The temporary stream closes at the end of its statement, so the file is written before the
  // drop.
  std::ofstream(photo) << "x";
  std::ofstream(note) << "y";
  std::filesystem::create_directory(folder.path() / "album");
  window.render(readyState({phone("p1", "Pixel")}));
  // Leaving the files view first gives the section check below its meaning: the drop itself must
  // bring the window back to Section::all.
  nav("Settings")->click();

  // Of the four paths, the folder and the missing file are left out; the other two go in one call
  // and keep their order, photo before note.
  drop({photo, folder.path() / "album", folder.path() / "gone.png", note});

  EXPECT_EQ(window.section(), Section::all);
  ASSERT_EQ(actions.sent.size(), 1u);
  EXPECT_EQ(actions.sent[0].deviceId, "p1");
  EXPECT_EQ(actions.sent[0].files, (std::vector<std::filesystem::path>{photo, note}));
  EXPECT_TRUE(pickerLabels.empty());
}

TEST_F(MainWindowTest, DropOfOnlyAFolderDoesNothing) {
  TempDir folder;
  window.render(readyState({phone("p1", "Pixel")}));
  // With the folder left out nothing remains to send, and that ends quietly: no call and no snack
  // bar, although a phone is paired.
  drop({folder.path()});
  EXPECT_TRUE(actions.calls.empty());
  EXPECT_TRUE(window.snackBar().isHidden());
}

TEST_F(MainWindowTest, DropWithoutPhoneAsksToPairFirst) {
  TempDir folder;
  std::ofstream(folder.path() / "a.jpg") << "x";
  window.render(readyState());
  drop({folder.path() / "a.jpg"});
  EXPECT_TRUE(actions.sent.empty());
  EXPECT_FALSE(window.snackBar().isHidden());
  EXPECT_EQ(window.snackBar().text(),
            "Pair a phone first: click “Pair a phone” and scan the code with your phone’s camera.");
}

// Presses a control as a screen reader does, through its accessible action, and waits out the
// click that it animates.
void pressByReader(QWidget* widget) {
  QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
  ASSERT_NE(control, nullptr);
  ASSERT_NE(control->actionInterface(), nullptr);
  // The action reaches the widget directly and not as a mouse event, so an overlay that merely
  // covers the widget does not stop it.
  control->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // qWait() keeps the event loop running, which the delayed click needs; a plain sleep would hold
  // it back.
  QTest::qWait(200);
}

TEST_F(MainWindowTest, OverlaysBlockWhatIsBeneathTakeTheKeyboardAndGiveItBack) {
  window.show();
  window.activateWindow();
  // Keyboard focus belongs to the active window. Until this one is active,
  // QApplication::focusWidget() can be null and the focus checks below would have nothing to look
  // at.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto plain = readyState({}, {"a.jpg"});
  window.render(plain);
  auto* search = child<QWidget>(window, "search");
  search->setFocus();
  settle();

  auto guide = readyState({}, {"a.jpg"});
  guide->guideOpen = true;
  window.render(guide);
  settle();
  // Nothing beneath answers a reader, a click or a key.
  for (auto* beneath : {static_cast<QWidget*>(child<QPushButton>(window, "pairPhone")),
                        static_cast<QWidget*>(nav("Photos"))}) {
    pressByReader(beneath);
    click(beneath, beneath->rect().center());
  }
  // front() is evaluated only when the expectation fails, and then the list is not empty.
  EXPECT_TRUE(actions.calls.empty()) << actions.calls.front();
  EXPECT_EQ(window.section(), Section::all);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(window.guideOverlay().isAncestorOf(QApplication::focusWidget())) << "the keyboard is in the guide";
  // Escape closes the guide; when it goes, the keyboard is back in the search field.
  pressKey(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(actions.calls, std::vector<std::string>{"closeGuide"});
  // Escape only asked for closing; the guide goes with this snapshot, and the focus must then
  // return to the field that had it before.
  window.render(plain);
  settle();
  EXPECT_EQ(QApplication::focusWidget(), search);
  pressByReader(nav("Photos"));
  EXPECT_EQ(window.section(), Section::photos);

  // Escape hides the pairing card; a phone's request waits for one of its two answers.
  actions.calls.clear();
  auto code = readyState();
  code->pairing.stage = desktop::PairingStage::codeShown;
  code->pairing.invite = sampleInvite();
  window.render(code);
  settle();
  ASSERT_TRUE(window.pairOverlay().isAncestorOf(QApplication::focusWidget()));
  pressKey(QApplication::focusWidget(), Qt::Key_Escape);
  auto asking = readyState();
  asking->pairing.stage = desktop::PairingStage::phoneAsking;
  asking->pairing.asking = desktop::PhoneInfo{"p9", "Anna’s iPhone", "ios"};
  window.render(asking);
  settle();
  ASSERT_TRUE(window.pairOverlay().isAncestorOf(QApplication::focusWidget()));
  pressKey(QApplication::focusWidget(), Qt::Key_Escape);
  pressByReader(child<QPushButton>(window, "pairPhone"));
  // The one entry comes from the first Escape; the Escape during the phone's request and the press
  // on the covered button add none.
  EXPECT_EQ(actions.calls, std::vector<std::string>{"hidePairingCode"});
}

TEST_F(MainWindowTest, DialogsBlockTheWindowWhileTheyAreUp) {
  window.show();
  auto phones = readyState({phone("p1", "Pixel"), phone("p2", "iPhone", "ios")});
  window.render(phones);
  bool blocked = false;
  // Registered before sendFiles(), which returns only after its dialog has closed. The callback
  // therefore has to close the dialog, here with reject(), or the test would not go on.
  whenModalShown([&](QWidget* dialog) {
    auto* pair = child<QPushButton>(window, "pairPhone");
    blocked = !pair->isEnabled();
    // Pressed while the dialog is up; the empty call list afterwards shows that the press had no
    // effect.
    pressByReader(pair);
    static_cast<QDialog*>(dialog)->reject();
  });
  window.sendFiles(std::nullopt);
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(actions.calls.empty());
  EXPECT_TRUE(child<QPushButton>(window, "pairPhone")->isEnabled()) << "the window answers again afterwards";
}

}  // namespace
}  // namespace tolka::test
