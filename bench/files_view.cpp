// The files view with a large save folder and with many large photos, beside the stock Qt way
// (a QListView in icon mode over a QStandardItemModel, and a plain full decode of each photo).
// Prints rows of the results table:
//   files_view_bench WORK_FOLDER [FILES] [PHOTOS]
#include "desktop/ui/accessibility.h"
#include "desktop/ui/files_view.h"
#include "desktop/ui/thumbnails.h"
#include "shared_ui/theme.h"
#include "tests/ui/no_actions.h"
#include "tests/ui/sample_files.h"
#include "tests/ui/sample_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {

using namespace tolka;
namespace fs = std::filesystem;

using test::NoActions;

// Fractional milliseconds from the nanosecond count, since elapsed() gives whole milliseconds and
// would round a fast frame to 0.
double ms(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e6; }

// What one pass of scrollThrough gathers; both the files view and the stock list are measured into
// it, so the two can be compared.
struct Scroll {
  int frames = 0;
  int slow = 0;  // over 16 ms
  double worst = 0;
};

// Top to bottom in steps of a mouse-wheel notch, each step painted before the next.
Scroll scrollThrough(QAbstractScrollArea& area) {
  Scroll result;
  QScrollBar* bar = area.verticalScrollBar();
  // The last step is clamped to the end: a maximum of 300 gives 0, 120, 240 and 300, four frames.
  // With nothing to scroll, the maximum is 0 and one frame is still measured. The maximum is read
  // again at each step because a view may change its range while it lays itself out.
  for (int value = 0;; value = std::min(bar->maximum(), value + 120)) {
    QElapsedTimer clock;
    clock.start();
    bar->setValue(value);
    // repaint() paints before it returns, whereas update() would only queue the paint and leave it
    // outside the measured time.
    area.viewport()->repaint();
    const double frame = ms(clock);
    ++result.frames;
    result.slow += frame > 16 ? 1 : 0;
    result.worst = std::max(result.worst, frame);
    if (value == bar->maximum()) break;
  }
  return result;
}

// The fourth column is the ratio of the two figures, so 50 ms against 200 ms prints 0.25. A
// reference of zero, as when the stock list has no slow frames, prints 0.00 instead of dividing by
// it.
void row(const std::string& name, double tolka, double reference, const std::string& goal) {
  std::printf("| %s | %.1f | %.1f | %.2f | %s |\n", name.c_str(), tolka, reference,
              reference > 0 ? tolka / reference : 0.0, goal.c_str());
  // A finished row gets out at once even into a pipe, before the next long measurement begins.
  std::fflush(stdout);
}

// Measures the view and then the stock list over the same made-up files, in the same order of
// steps: fill, filter by one letter, lift the filter, scroll.
void gridRows(int count) {
  auto state = test::sampleState(desktop::ReceiverStatus::ready, {test::phone("p1", "Pixel")});
  auto files = std::make_shared<std::vector<desktop::LibraryFile>>();
  const auto now = std::chrono::system_clock::now();
  for (int index = 0; index < count; ++index) {
    desktop::LibraryFile file;
    file.name = "IMG_" + std::to_string(100000 + index) + ".jpg";
    // No such file exists, so there is no photo to decode and the figures stay about the grid
    // itself.
    file.file = fs::path("/nonexistent/Tolka") / file.name;
    file.size = 3'000'000 + index;
    // Each file is a minute older than the one before it, so the list starts out newest first with
    // no two times equal.
    file.modified = now - std::chrono::minutes(index);
    files->push_back(file);
  }
  state->files = files;

  NoActions actions;
  ui::Thumbnails thumbnails;
  ui::FilesView view(actions, thumbnails, [] {}, [](const fs::path&, bool) {});
  view.resize(1280, 820);
  view.show();
  // Showing the window is dealt with before the clock starts, so its cost stays out of the first
  // figure.
  QApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  view.render(state, ui::Section::all);
  view.repaint();
  const double first = ms(clock);
  // Taken before the search below repaints the grid with other contents.
  const int painted = view.grid().paintedTiles();
  clock.restart();
  view.findChild<QLineEdit*>("search")->setText("7");
  view.repaint();
  const double letter = ms(clock);
  // Without this the scroll would cover only the names containing a 7.
  view.findChild<QLineEdit*>("search")->clear();
  const Scroll scroll = scrollThrough(view.grid());

  // The stock way: one item per file in a model, a list view in icon mode, a filter proxy.
  QListView list;
  list.setViewMode(QListView::IconMode);
  // Spares the list from measuring each item, so the stock way is timed at its faster setting.
  list.setUniformItemSizes(true);
  list.setGridSize(QSize(216, 266));
  list.setResizeMode(QListView::Adjust);
  list.resize(1224, 700);
  list.show();
  QApplication::processEvents();
  // The clock covers building the model too, as the view's own figure covers everything render
  // does with the snapshot.
  clock.restart();
  QStandardItemModel model;
  for (const auto& file : *files) {
    auto* item = new QStandardItem(QString::fromStdString(file.name));
    item->setToolTip(item->text());
    model.appendRow(item);
  }
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&model);
  list.setModel(&proxy);
  list.repaint();
  const double stockFirst = ms(clock);
  clock.restart();
  proxy.setFilterFixedString(QStringLiteral("7"));
  list.repaint();
  const double stockLetter = ms(clock);
  proxy.setFilterFixedString(QString());
  // Lets the list finish the layout it put off after the filter was lifted, so the scroll starts
  // with its full range.
  QApplication::processEvents();
  const Scroll stockScroll = scrollThrough(list);

  const std::string n = std::to_string(count);
  row("files view, " + n + " files: snapshot to first painted grid (" + std::to_string(painted) +
          " tiles painted) vs QListView icon mode over QStandardItemModel (ms)",
      first, stockFirst, "≤ 100 ms");
  row("files view, " + n + " files: one search letter to repainted grid vs QSortFilterProxyModel (ms)", letter,
      stockLetter, "≤ 100 ms");
  row("files view, " + n + " files: scroll top to bottom, frames over 16 ms of " + std::to_string(scroll.frames) +
          " (stock: of " + std::to_string(stockScroll.frames) + ")",
      scroll.slow, stockScroll.slow, "0");
  row("files view, " + n + " files: slowest scroll frame vs stock (ms)", scroll.worst, stockScroll.worst, "≤ 16 ms");
}

// The peak is a high-water mark for the whole process: it never falls, and covers all that was
// held up to the call. Linux gives it in KiB, hence the division by 1024.
double peakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Until the grid's thumbnails on screen have all arrived and been painted.
double showThumbnails(ui::FilesView& view, ui::Thumbnails& thumbnails) {
  QElapsedTimer clock;
  clock.start();
  // Painting comes first so that the tiles on screen can ask for their thumbnails; the loop then
  // handles events until none is outstanding, and the last repaint draws them.
  view.repaint();
  while (!thumbnails.idle()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  view.repaint();
  return ms(clock);
}

// Needs a work folder without an earlier run's links, because create_hard_link throws when the
// name is taken.
void photoRows(const fs::path& work, int photos) {
  const fs::path folder = work / "photos";
  fs::create_directories(folder);
  test::writeSamplePhoto(folder / "IMG_0.jpg", 4000, 3000, 7);
  auto state = test::sampleState(desktop::ReceiverStatus::ready, {test::phone("p1", "Pixel")});
  auto files = std::make_shared<std::vector<desktop::LibraryFile>>();
  // Hard links share one inode and so one modification time, which is why a single reading serves
  // every entry.
  const auto modified = std::chrono::file_clock::to_sys(fs::last_write_time(folder / "IMG_0.jpg"));
  for (int index = 0; index < photos; ++index) {
    desktop::LibraryFile file;
    file.name = "IMG_" + std::to_string(index) + ".jpg";
    file.file = folder / file.name;
    // Links: every photo a file of its own name (its own thumbnail), without 500 copies on disk.
    if (index > 0) fs::create_hard_link(folder / "IMG_0.jpg", file.file);
    file.size = static_cast<std::int64_t>(fs::file_size(file.file));
    file.modified = modified;
    files->push_back(file);
  }
  state->files = files;
  // Set before the first Thumbnails is made, so that the cache lands in the work folder and not in
  // the user's own.
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((work / "cache").string()));

  NoActions actions;
  double cold = 0;
  double warm = 0;
  int shown = 0;
  double rssAfterAll = 0;
  // The first pass fills the cache and the second finds it filled. Each pass builds its own
  // Thumbnails, so nothing held in memory by the first helps the second.
  for (double* figure : {&cold, &warm}) {
    ui::Thumbnails thumbnails;
    ui::FilesView view(actions, thumbnails, [] {}, [](const fs::path&, bool) {});
    // Tall enough for 20 tiles: 5 columns, 4 rows.
    view.resize(1280, 1400);
    view.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    view.render(state, ui::Section::all);
    showThumbnails(view, thumbnails);
    *figure = ms(clock);
    shown = view.grid().paintedTiles();
    // Only the cold pass goes on to scroll through all photos and take the memory figure.
    if (figure == &warm) continue;
    // Every photo's thumbnail once: the cache keeps 200 whatever the count.
    auto& bar = *view.grid().verticalScrollBar();
    // Steps of 600 are well below the window's height of 1400, so successive screens overlap and
    // no row is passed over.
    for (int value = 0;; value = std::min(bar.maximum(), value + 600)) {
      bar.setValue(value);
      showThumbnails(view, thumbnails);
      if (value == bar.maximum()) break;
    }
    rssAfterAll = peakRssMiB();
  }

  // The stock way: the whole photo decoded, then scaled.
  QElapsedTimer clock;
  clock.start();
  // As many photos as the view painted, so both sides of the rows below did the same number.
  for (int index = 0; index < shown; ++index) {
    QImage full(QString::fromStdString(std::filesystem::path((*files)[index].file).string()));
    const QImage small = full.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (small.isNull()) std::cerr << "cannot decode the photo\n";
  }
  const double stock = ms(clock);
  const std::string n = std::to_string(photos);
  row("first " + std::to_string(shown) + " thumbnails of 12 MP photos on screen, empty cache, vs full decode and scale (ms)",
      cold, stock, "");
  row("first " + std::to_string(shown) + " thumbnails of 12 MP photos on screen, warm cache, vs full decode and scale (ms)",
      warm, stock, "");
  // Printed by hand because row() expects a reference figure and this one has none.
  std::printf("| peak RSS after showing all %d photos' thumbnails (MiB) | %.1f | | | bounded by the 200-entry cache |\n",
              photos, rssAfterAll);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this when the application object is built, so it has to be set before that; no
  // display is then needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc < 2) {
    std::cerr << "usage: files_view_bench WORK_FOLDER [FILES] [PHOTOS]\n";
    return 2;
  }
  QApplication application(argc, argv);
  ui::loadIconFont(QStringLiteral(TOLKA_ICON_FONT_FILE));
  ui::applyTolkaTheme();
  // With animations on, a repaint could catch a half-finished transition.
  ui::setAnimationsEnabled(false);
  ui::installAccessibility();
  const fs::path work = argv[1];
  gridRows(argc > 2 ? std::atoi(argv[2]) : 100000);
  photoRows(work, argc > 3 ? std::atoi(argv[3]) : 500);
  return 0;
}
