/*
 * Drives a FilesView with snapshots of the program's state and checks what its header, grid, empty
 * pages and transfer cards do. The base fixture owns the view together with everything it reports
 * to: fake actions, a count of thumbnail loads, a count of send clicks and the list of paths it
 * asked to open. A test pushes a snapshot in through render(), which also lets pending events run,
 * and then finds widgets by object name or sends them clicks and keys. The keyboard fixture adds
 * 23 files and an active, focused window for the tests of keys, screen readers, tooltips and
 * scrolling.
 */
#include "desktop/ui/files_view.h"

#include "desktop/ui/elided_label.h"
#include "desktop/ui/thumbnails.h"
#include "shared_ui/theme.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>

#include <atomic>

namespace tolka::ui {
namespace {

using test::child;
using test::phone;

// One request from the view to open something. select is false when the path itself is to be
// opened and true when it is to be shown in its folder; the defaulted comparison lets whole lists
// be checked at once.
struct Revealed {
  std::filesystem::path path;
  bool select;
  bool operator==(const Revealed&) const = default;
};

class FilesViewTest : public testing::Test {
 protected:
  // Atomic and shared with the loader, so loads may be counted from another thread and the counter
  // lives as long as the loader does.
  std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
  Thumbnails thumbnails{[loads = loads](const std::filesystem::path&) {
    ++*loads;
    // Every load comes back without an image, so these tests need no files on disk.
    return std::optional<QImage>();
  }};
  test::FakeActions actions;
  int sendCalls = 0;
  std::vector<Revealed> revealed;
  // Declared last because it is given the members above: they are built before it and destroyed
  // after it.
  FilesView view{actions, thumbnails, [this] { ++sendCalls; },
                 [this](const std::filesystem::path& path, bool select) { revealed.push_back({path, select}); }};

  void SetUp() override {
    view.resize(1000, 800);
    view.show();
  }

  // Settles after rendering so that layout and geometry are up to date when a test reads them.
  // Tests that call view.render() directly skip this and check texts and counts at once.
  void render(std::shared_ptr<const desktop::AppState> state, Section section = Section::all) {
    view.render(std::move(state), section);
    test::settle();
  }
  QString count() { return child<QLabel>(view, "fileCount")->text(); }
  QLineEdit& search() { return *child<QLineEdit>(view, "search"); }
  QWidget* body() { return child<QStackedWidget>(view, "filesBody")->currentWidget(); }
  QString emptyTitle() { return child<QLabel>(view, "emptyTitle")->text(); }
};

// Tests rely on this order: tile 1 is IMG_2.jpg and tile 3 is invoice.pdf. It holds two photos,
// one video, one document and one text file.
const std::vector<std::string> mixed = {"IMG_1.jpg", "IMG_2.jpg", "beach.mp4", "invoice.pdf", "notes.txt"};

TEST_F(FilesViewTest, HeaderFollowsTheWidthItGets) {
  render(test::readyState());
  // The button has its label from 760 on and is an icon below that. In the icon rows the search
  // width equals the available width less 440, kept between 150 and 280: 720 gives 280, 650 gives
  // 210, 590 gives 150, and 400 stays at 150.
  const struct {
    int available;
    bool labelled;
    int searchWidth;
  } cases[] = {{759, false, 280}, {760, true, 280}, {720, false, 280}, {650, false, 210}, {590, false, 150},
               {400, false, 150}};
  for (const auto& [available, labelled, searchWidth] : cases) {
    SCOPED_TRACE(available);
    // The view is made wider by both margins, so that its content gets exactly the width in the
    // table.
    view.resize(available + 2 * FilesView::margin, 700);
    test::settle();
    EXPECT_EQ(child<QPushButton>(view, "sendToPhone")->isVisible(), labelled);
    auto* icon = child<QPushButton>(view, "sendToPhoneIcon");
    EXPECT_EQ(icon->isVisible(), !labelled);
    EXPECT_EQ(icon->toolTip(), "Send to phone");
    EXPECT_EQ(search().width(), searchWidth);
  }
  // The last case left the view narrow, so the icon is the visible button. It must lead to the
  // same callback as the labelled one.
  child<QPushButton>(view, "sendToPhoneIcon")->click();
  EXPECT_EQ(sendCalls, 1);
}

TEST_F(FilesViewTest, SearchFiltersTheGridAndTheCount) {
  render(test::readyState({phone("p1", "Pixel")}, mixed));
  EXPECT_EQ(child<ElidedLabel>(view, "filesTitle")->fullText(), "All files");
  EXPECT_EQ(count(), "5");
  auto* clear = search().findChild<QAction*>("clearSearch");
  ASSERT_NE(clear, nullptr);
  EXPECT_FALSE(clear->isVisible());
  EXPECT_EQ(search().placeholderText(), "Search by name");

  // Lower case finds both IMG files, so the match ignores case.
  QTest::keyClicks(&search(), "im");
  EXPECT_EQ(count(), "2");
  EXPECT_EQ(view.grid().files().size(), 2u);
  EXPECT_TRUE(clear->isVisible());
  EXPECT_EQ(clear->toolTip(), "Clear search");
  // Typed after the first two letters, this makes “img_2”, which leaves one file.
  QTest::keyClicks(&search(), "g_2");
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(view.grid().files().front().name, "IMG_2.jpg");

  // The section narrows what the search looks through; the text stays across sections.
  view.render(test::readyState({phone("p1", "Pixel")}, mixed), Section::videos);
  // Videos holds just beach.mp4, which does not match, so the count drops to 0 although the
  // section is not empty.
  EXPECT_EQ(search().text(), "img_2");
  EXPECT_EQ(count(), "0");
  EXPECT_EQ(emptyTitle(), "Nothing found");

  // Clearing the text leaves the section alone: the count is 1 for beach.mp4 and not 5.
  clear->trigger();
  EXPECT_TRUE(search().text().isEmpty());
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(body(), &view.grid());

  // Spaces list everything, but an empty section still says nothing was found.
  search().setText("   ");
  // Blank text does not filter, so the one video is still listed.
  EXPECT_EQ(count(), "1");
  view.render(test::readyState({phone("p1", "Pixel")}, {"notes.txt"}), Section::photos);
  // There is no photo in this list, and the search field still holds three spaces. Text in the
  // field is enough to choose this title over “No photos yet”.
  EXPECT_EQ(emptyTitle(), "Nothing found");
}

TEST_F(FilesViewTest, EmptyStatesSayWhatToDoNext) {
  // The rows also fix which message wins. A search without a match comes before the missing phone,
  // as the first row has both, and a missing phone comes before the section's own text, as the
  // last row shows for videos. The icon follows the section even then. The last row must stay
  // last, because the click after the loop needs its button.
  const struct {
    const char* search;
    bool paired;
    Section section;
    Icon icon;
    const char* title;
    const char* line;
    bool howToConnect;
  } cases[] = {
      {"x", false, Section::all, Icon::searchOff, "Nothing found", "No file names match your search.", false},
      {"", true, Section::all, Icon::apps, "Nothing here yet", "Files you send from your phone appear here.", false},
      {"", true, Section::photos, Icon::photo, "No photos yet", "They’ll appear here when you send some.", false},
      {"", true, Section::docs, Icon::description, "No docs yet", "They’ll appear here when you send some.", false},
      {"", true, Section::other, Icon::insertDriveFile, "No other yet", "They’ll appear here when you send some.",
       false},
      {"", false, Section::videos, Icon::movie, "Pair your phone to start",
       "Click “Pair a phone” and scan the code with your phone’s camera.", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.title);
    // Set for each row, so the text of the first one does not carry over into the others.
    search().setText(row.search);
    std::vector<test::Phone> phones;
    if (row.paired) phones.push_back(phone("p1", "Pixel"));
    render(test::readyState(phones), row.section);
    // The title found in the current page is the very one found in the whole view, which proves
    // that the empty page is the one on top.
    EXPECT_EQ(body()->findChild<QLabel*>("emptyTitle"), child<QLabel>(view, "emptyTitle"));
    EXPECT_EQ(emptyTitle(), row.title);
    EXPECT_EQ(child<QLabel>(view, "emptyLine")->text(), row.line);
    EXPECT_EQ(child<QLabel>(view, "emptyIcon")->property("icon").toInt(), static_cast<int>(row.icon));
    EXPECT_EQ(child<QPushButton>(view, "howToConnect")->isVisibleTo(&view), row.howToConnect);
  }
  child<QPushButton>(view, "howToConnect")->click();
  EXPECT_EQ(actions.calls, std::vector<std::string>{"openGuide"});
}

TEST_F(FilesViewTest, ScanningShowsTheSpinnerUnderTheTransferCards) {
  auto state = test::readyState({phone("p1", "Pixel")}, mixed);
  // Files are present in this snapshot, yet the spinner has to take the place of the grid until
  // the library counts as loaded.
  state->libraryLoaded = false;
  desktop::IncomingTransfer incoming;
  incoming.id = "in";
  incoming.deviceName = "Pixel";
  desktop::OutgoingState outgoing;
  outgoing.id = "out";
  outgoing.deviceName = "Pixel";
  outgoing.files.push_back({"f", "/docs/a.pdf", "a.pdf", 1536, 0});
  outgoing.totalBytes = 1536;
  state->incoming = {incoming};
  state->outgoing = {outgoing};
  render(state);
  EXPECT_TRUE(body()->findChild<QWidget*>("librarySpinner"));
  const auto titles = view.findChildren<ElidedLabel*>("cardTitle");
  ASSERT_EQ(titles.size(), 2);
  // Outgoing first, then incoming.
  EXPECT_EQ(titles[0]->fullText(), "Waiting for Pixel");
  EXPECT_EQ(titles[1]->fullText(), "Receiving files from Pixel…");

  // A new snapshot without transfers and with a loaded library must bring the grid back and take
  // both cards away.
  state = test::readyState({phone("p1", "Pixel")}, mixed);
  render(state);
  EXPECT_EQ(body(), &view.grid());
  EXPECT_TRUE(view.findChildren<QWidget*>("transferCard").empty());
}

TEST_F(FilesViewTest, FolderButtonCreatesTheSaveFolderAndOpensIt) {
  test::TempDir dir;
  auto state = test::readyState();
  // Neither of the two folder levels exists yet, so the click has to create the parent as well.
  state->settings.saveDir = dir.path() / "Tolka" / "Received";
  render(state);
  auto* folder = child<QPushButton>(view, "openFolder");
  EXPECT_EQ(folder->toolTip(), "Open the Tolka folder");
  folder->click();
  EXPECT_TRUE(std::filesystem::is_directory(state->settings.saveDir));
  // The folder itself is opened, so select is false.
  EXPECT_EQ(revealed, (std::vector<Revealed>{{state->settings.saveDir, false}}));
}

TEST_F(FilesViewTest, GridAsksThumbnailsForVisibleTilesOnly) {
  std::vector<std::string> many;
  for (int index = 0; index < 10000; ++index) many.push_back("IMG_" + std::to_string(index) + ".jpg");
  render(test::readyState({phone("p1", "Pixel")}, many));
  auto& grid = view.grid();
  // Paints at once, so paintedTiles() speaks of this picture and not of one still pending.
  grid.viewport()->repaint();
  const int columns = grid.columns();
  // An upper bound for the rows on screen: the height divided by the distance between rows,
  // rounded up, plus one because scrolling can cut a row at both the top and the bottom.
  const int rows = static_cast<int>(std::ceil(grid.viewport()->height() / (grid.tileSize().height() + 16))) + 1;
  EXPECT_EQ(columns, 5);
  EXPECT_LE(grid.tileSize().width(), FileGrid::maxTileWidth);
  // Tiles are 0.8 times as wide as they are high, so a width of 160 would go with a height of 200.
  EXPECT_NEAR(grid.tileSize().width() / grid.tileSize().height(), 0.8, 0.001);
  EXPECT_GT(grid.paintedTiles(), 0);
  EXPECT_LE(grid.paintedTiles(), columns * rows);
  EXPECT_LE(*loads, columns * rows);

  // Scrolled to the end, the last file is on screen and the first ones are not painted.
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  grid.viewport()->repaint();
  // 9999 is the last of the 10000 files. The bound on painted tiles must hold here as well as at
  // the top.
  EXPECT_TRUE(grid.viewport()->rect().intersects(grid.tileRect(9999).toRect()));
  EXPECT_LE(grid.paintedTiles(), columns * rows);
}

TEST_F(FilesViewTest, TileClicksOpenAndTheMenuShowsInFolder) {
  render(test::readyState({phone("p1", "Pixel")}, mixed));
  auto& grid = view.grid();
  const QPoint second = grid.tileRect(1).center().toPoint();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, second);
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed[0], (Revealed{"/saved/IMG_2.jpg", false}));

  // Filled in while the menu is open, as its geometry is gone afterwards. If no menu appears it
  // stays 0 and the height check fails.
  int itemHeight = 0;
  // Has to be set up before the event is sent, because the menu runs its own event loop and the
  // call that opens it does not return until it closes. A failed ASSERT in here leaves the lambda
  // and not the test.
  test::whenModalShown([&](QWidget* popup) {
    auto* menu = qobject_cast<QMenu*>(popup);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Open");
    EXPECT_EQ(menu->actions()[1]->text(), "Show in folder");
    itemHeight = menu->actionGeometry(menu->actions()[1]).height();
    menu->setActiveAction(menu->actions()[1]);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, grid.tileRect(3).center().toPoint(),
                          grid.viewport()->mapToGlobal(grid.tileRect(3).center().toPoint()));
  QCoreApplication::sendEvent(grid.viewport(), &event);
  EXPECT_EQ(itemHeight, 48);
  ASSERT_EQ(revealed.size(), 2u);
  EXPECT_EQ(revealed[1], (Revealed{"/saved/invoice.pdf", true}));

  // A click between tiles opens nothing.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(int(grid.tileRect(0).right()) + 8, 20));
  // The click landed 8 pixels right of the first tile, in the gap, so the count stays at the two
  // earlier requests.
  EXPECT_EQ(revealed.size(), 2u);
}

}  // namespace
}  // namespace tolka::ui

namespace tolka::ui {
namespace {

class FileGridKeyboardTest : public FilesViewTest {
 protected:
  void SetUp() override {
    FilesViewTest::SetUp();
    // In five columns, 23 files make four full rows and a last one with tiles 20, 21 and 22. The
    // moves near the end depend on that short row.
    for (int index = 0; index < 23; ++index) names.push_back("F" + std::to_string(index) + ".txt");
    render(test::readyState({phone("p1", "Pixel")}, names));
    view.activateWindow();
    // Focus takes effect in an active window, so activation is waited for before the grid gets the
    // keyboard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    grid().setFocus();
    test::settle();
  }
  FileGrid& grid() { return view.grid(); }
  std::filesystem::path saved(int index) { return "/saved/" + names[index]; }
  // Whether the focus line shows on the tile's left edge.
  bool ringOn(int index) {
    // Grabs a new picture and tests one pixel, one in from the tile's left edge and halfway down,
    // where neither the name nor the thumbnail can be mistaken for the line.
    const QImage image = grid().viewport()->grab().toImage();
    const QRectF tile = grid().tileRect(index);
    return image.pixelColor(int(tile.left()) + 1, int(tile.center().y())) == palette::accent;
  }

  std::vector<std::string> names;
};

TEST_F(FileGridKeyboardTest, KeysMoveTheCurrentTileWhichOpensAndShowsItsMenu) {
  ASSERT_EQ(grid().columns(), 5);
  EXPECT_EQ(grid().current(), 0) << "focus starts on the first tile in view";
  EXPECT_TRUE(ringOn(0));
  // A page is the number of whole rows that fit, times the five columns.
  const int page = static_cast<int>(grid().viewport()->height() / (grid().tileSize().height() + FileGrid::gap)) * 5;
  // Down from 18 would reach 23, past the end, so it lands on 22, the last tile. From 21, already
  // in the last row, Down stays put, and so does Up from 1 in the first. Page Down from 20 still
  // goes on to 22.
  const struct {
    int key;
    int from;
    int to;
  } moves[] = {{Qt::Key_Left, 0, 0},   {Qt::Key_Right, 0, 1},  {Qt::Key_Down, 1, 6},       {Qt::Key_Up, 6, 1},
               {Qt::Key_Up, 1, 1},     {Qt::Key_End, 1, 22},   {Qt::Key_Home, 22, 0},      {Qt::Key_Right, 21, 22},
               {Qt::Key_Down, 18, 22}, {Qt::Key_Down, 21, 21}, {Qt::Key_PageDown, 0, page}, {Qt::Key_PageUp, page, 0},
               {Qt::Key_PageDown, 20, 22}};
  for (const auto& [key, from, to] : moves) {
    SCOPED_TRACE(testing::Message() << QKeySequence(key).toString().toStdString() << " from " << from);
    // Each case sets its own start, so a wrong move does not upset the ones after it.
    grid().setCurrent(from);
    QTest::keyClick(&grid(), Qt::Key(key));
    EXPECT_EQ(grid().current(), to);
    // The current tile is scrolled into view.
    EXPECT_TRUE(grid().viewport()->rect().contains(grid().tileRect(to).toAlignedRect()));
  }

  grid().setCurrent(7);
  QTest::keyClick(&grid(), Qt::Key_Return);
  EXPECT_EQ(revealed, (std::vector<Revealed>{{saved(7), false}}));
  // Both usual keys for a context menu must open it for the current tile. Each round picks the
  // second entry, which adds one request with select true.
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
    test::whenModalShown([](QWidget* popup) {
      auto* menu = qobject_cast<QMenu*>(popup);
      ASSERT_NE(menu, nullptr);
      menu->setActiveAction(menu->actions()[1]);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::keyClick(&grid(), key, modifiers);
  }
  EXPECT_EQ(revealed, (std::vector<Revealed>{{saved(7), false}, {saved(7), true}, {saved(7), true}}));

  // Tile 7 is still the current one; losing the focus takes away just the line around it.
  grid().clearFocus();
  test::settle();
  EXPECT_FALSE(ringOn(7)) << "the focus line shows only while the grid has the keyboard";
}

TEST_F(FileGridKeyboardTest, CurrentFileOutlivesNewSnapshots) {
  grid().setCurrent(4);
  // A newer file arrives at the top: the keyboard stays on the same file, one tile on.
  auto more = names;
  more.insert(more.begin(), "new.txt");
  render(test::readyState({phone("p1", "Pixel")}, more));
  // F4.txt moved from tile 4 to tile 5, so the position has to change for the file to stay the
  // same.
  EXPECT_EQ(grid().current(), 5);
  EXPECT_EQ(grid().files()[grid().current()].name, "F4.txt");
  // The file goes away: the keyboard stays where it was.
  more.erase(more.begin() + 5);
  render(test::readyState({phone("p1", "Pixel")}, more));
  EXPECT_EQ(grid().current(), 5);
  // Before the removal tile 5 was F4.txt and tile 6 was F5.txt. The position holds, and the next
  // file has moved into it.
  EXPECT_EQ(grid().files()[grid().current()].name, "F5.txt");
}

TEST_F(FileGridKeyboardTest, ScreenReadersListOpenAndFollowTheTiles) {
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), "All files");
  // At least 23 and not exactly, which leaves room for children other than tiles. The tiles come
  // first, so child 12 is file 12.
  ASSERT_GE(list->childCount(), 23);
  QAccessibleInterface* tile = list->child(12);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->role(), QAccessible::ListItem);
  EXPECT_EQ(tile->text(QAccessible::Name), "F12.txt");
  EXPECT_EQ(tile->text(QAccessible::Description), grid().detailLine(12));
  EXPECT_TRUE(tile->text(QAccessible::Description).startsWith("1000 B · ")) << tile->text(QAccessible::Description).toStdString();
  EXPECT_EQ(list->indexOfChild(tile), 12);
  EXPECT_EQ(tile->parent(), list);
  EXPECT_FALSE(tile->state().focused);

  auto* actions = tile->actionInterface();
  ASSERT_NE(actions, nullptr);
  // Focus given by a screen reader must move the same current tile as the keys do, and the list
  // must then report that tile as its focused child.
  actions->doAction(QAccessibleActionInterface::setFocusAction());
  EXPECT_EQ(grid().current(), 12);
  EXPECT_TRUE(tile->state().focused);
  EXPECT_EQ(list->focusChild(), tile);
  // childAt() takes screen coordinates, which is also what rect() returns.
  EXPECT_EQ(list->childAt(tile->rect().center().x(), tile->rect().center().y()), tile);
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(revealed, (std::vector<Revealed>{{saved(12), false}}));

  // A new list makes the old items stale; the new ones name the new files.
  render(test::readyState({phone("p1", "Pixel")}, {"only.txt"}));
  // A screen reader may hold on to an item after its list has changed, so the old one must still
  // answer, and say that it is no longer valid.
  EXPECT_FALSE(tile->isValid());
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), "only.txt");
}

TEST_F(FileGridKeyboardTest, TooltipNamesTheTileUnderThePointerAfterTheWheel) {
  const QPoint at = grid().tileRect(0).center().toPoint();
  // The scrolling below brings no mouse event. The cursor itself is placed over the tile as well
  // as the move being sent, so the grid finds the same spot whether it remembers the last event or
  // asks for the pointer.
  QCursor::setPos(grid().viewport()->mapToGlobal(at));
  QMouseEvent move(QEvent::MouseMove, QPointF(at), grid().viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(grid().viewport(), &move);
  EXPECT_EQ(grid().hovered(), 0);
  // Two rows down under a pointer that stays put.
  const int pitch = static_cast<int>(std::round(grid().tileSize().height() + FileGrid::gap));
  grid().verticalScrollBar()->setValue(2 * pitch);
  EXPECT_EQ(grid().hovered(), 10);
  // Waits out the delay before a tooltip appears.
  QTest::qWait(700);
  EXPECT_EQ(QToolTip::text(), "F10.txt");
  // Tooltips are shared by the whole program, so this one is put away before the next test.
  QToolTip::hideText();
}

TEST_F(FileGridKeyboardTest, AnotherSearchOrSectionStartsAtTheTopANewerListDoesNot) {
  auto& bar = *grid().verticalScrollBar();
  // Goes to the bottom and tells whether there was anything to scroll. Without that check, a list
  // that fits the window would sit at 0 and pass the tests for a return to the top.
  const auto scrolled = [&] {
    bar.setValue(bar.maximum());
    return bar.value() > 0;
  };
  ASSERT_TRUE(scrolled());
  auto more = names;
  more.push_back("older.txt");
  render(test::readyState({phone("p1", "Pixel")}, more));
  // 23 and 24 files both fill five rows, so the maximum is the same as before and the bar should
  // not have moved.
  EXPECT_EQ(bar.value(), bar.maximum()) << "a newer list keeps the place";
  // Matches the 23 F files and drops older.txt, which leaves the list long enough to scroll again.
  search().setText("F");
  test::settle();
  EXPECT_EQ(bar.value(), 0);
  ASSERT_TRUE(scrolled());
  // The files and the search text are unchanged, so the new section alone must send the list back
  // to the top.
  render(test::readyState({phone("p1", "Pixel")}, more), Section::other);
  EXPECT_EQ(bar.value(), 0);
}

}  // namespace
}  // namespace tolka::ui
