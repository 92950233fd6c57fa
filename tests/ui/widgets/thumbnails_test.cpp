#include "desktop/ui/thumbnails.h"

#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tolka::ui {
namespace {

using namespace std::chrono;
using Clock = system_clock;

// Processes events until every result is done, or five seconds pass.
void waitFor(const std::vector<std::shared_ptr<const ThumbnailResult>>& results) {
  QElapsedTimer clock;
  clock.start();
  const auto allDone = [&] {
    return std::all_of(results.begin(), results.end(), [](const auto& result) { return result->done(); });
  };
  while (!allDone() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // A fatal assertion leaves only this helper; the calling test carries on after it.
  ASSERT_TRUE(allDone());
}

// A loader that counts its calls and notes the thread it ran on.
struct CountingLoader {
  // Shared because the loader captures copies of these pointers and the test still reads the
  // values through its own. The count is atomic since the worker thread raises it.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<QString> thread = std::make_shared<QString>();

  ThumbnailLoader loader() {
    return [calls = calls, thread = thread](const std::filesystem::path& file) -> std::optional<QImage> {
      ++*calls;
      *thread = QThread::currentThread()->objectName();
      if (file.extension() == ".txt") return std::nullopt;
      QImage image(8, 4, QImage::Format_ARGB32);
      image.fill(Qt::red);
      return image;
    };
  }
};

TEST(Thumbnails, KeyIsPathAndMillisecondsRoundedDown) {
  // Rounding goes down, not towards zero: 1999 microseconds give 1, but one microsecond before the
  // epoch gives -1 rather than 0.
  const std::pair<Clock::duration, const char*> cases[] = {
      {microseconds(0), "/a/b.jpg|0"},
      {microseconds(1999), "/a/b.jpg|1"},
      {microseconds(-1), "/a/b.jpg|-1"},
      {milliseconds(-1500) - microseconds(1), "/a/b.jpg|-1501"},
  };
  for (const auto& [since, key] : cases) {
    EXPECT_EQ(Thumbnails::keyOf("/a/b.jpg", Clock::time_point(since)), QString::fromUtf8(key));
  }
}

TEST(Thumbnails, TwoAsksMakeOneLoadOnTheWorkerThread) {
  CountingLoader counting;
  Thumbnails thumbnails(counting.loader());
  const Clock::time_point when(seconds(1000));
  const auto first = thumbnails.of("/p/a.jpg", when);
  const auto second = thumbnails.of("/p/a.jpg", when);
  EXPECT_EQ(first, second);
  waitFor({first});
  EXPECT_EQ(*counting.calls, 1);
  EXPECT_EQ(*counting.thread, QStringLiteral("thumbnails"));
  ASSERT_TRUE(first->image());
  EXPECT_EQ(first->image()->size(), QSize(8, 4));
  // Asked again once done: served from the cache.
  EXPECT_EQ(thumbnails.of("/p/a.jpg", when), first);
  EXPECT_EQ(*counting.calls, 1);
}

TEST(Thumbnails, NoneIsCachedLikeAnImageAndAChangedTimeLoadsAgain) {
  CountingLoader counting;
  Thumbnails thumbnails(counting.loader());
  const auto none = thumbnails.of("/p/notes.txt", Clock::time_point(seconds(5)));
  waitFor({none});
  EXPECT_FALSE(none->image());
  EXPECT_EQ(thumbnails.of("/p/notes.txt", Clock::time_point(seconds(5))), none);
  // One second later makes a different key, so the file is loaded a second time even though the
  // first answer was no image.
  const auto changed = thumbnails.of("/p/notes.txt", Clock::time_point(seconds(6)));
  EXPECT_NE(changed, none);
  waitFor({changed});
  EXPECT_EQ(*counting.calls, 2);
}

TEST(Thumbnails, The201stFileEvictsTheLeastRecentlyRequested) {
  CountingLoader counting;
  Thumbnails thumbnails(counting.loader());
  const Clock::time_point when(seconds(1));
  std::vector<std::shared_ptr<const ThumbnailResult>> results;
  const auto name = [](int index) { return "/p/" + std::to_string(index) + ".jpg"; };
  for (int index = 0; index < 200; ++index) results.push_back(thumbnails.of(name(index), when));
  // Asking for the first again makes the second the least recently requested.
  EXPECT_EQ(thumbnails.of(name(0), when), results[0]);
  // Files 0 to 199 fill the cache, and file 0 was just asked for again, so this one pushes out
  // file 1. The 201 loads are one per file; the two repeated asks below add none, and asking for
  // file 1 again makes 202.
  results.push_back(thumbnails.of(name(200), when));
  waitFor(results);
  EXPECT_EQ(*counting.calls, 201);
  EXPECT_EQ(thumbnails.of(name(0), when), results[0]);
  EXPECT_EQ(thumbnails.of(name(200), when), results[200]);
  EXPECT_EQ(*counting.calls, 201);
  // The evicted one finished (its holder still sees the image) but is loaded anew when asked.
  EXPECT_TRUE(results[1]->image());
  const auto again = thumbnails.of(name(1), when);
  EXPECT_NE(again, results[1]);
  waitFor({again});
  EXPECT_EQ(*counting.calls, 202);
}

TEST(Thumbnails, AFileScrolledFarPastBeforeItsTurnIsNotLoaded) {
  // The gate, the future and the counter are declared before the cache because its loader refers
  // to them and runs on another thread.
  std::promise<void> gate;
  const std::shared_future<void> opened = gate.get_future().share();
  std::atomic<int> calls = 0;
  Thumbnails thumbnails([&](const std::filesystem::path& file) -> std::optional<QImage> {
    ++calls;
    // Holds the worker inside the first load, so the later requests pile up behind it.
    if (file.filename() == "0.jpg") opened.wait();
    return QImage(2, 2, QImage::Format_ARGB32);
  });
  const Clock::time_point when(seconds(1));
  const auto name = [](int index) { return "/p/" + std::to_string(index) + ".jpg"; };
  // The worker is busy with the first while 201 more are asked for and not kept: the cache lets
  // go of the first (still held here) and of the second (held by nobody).
  const auto first = thumbnails.of(name(0), when);
  for (int index = 1; index <= 201; ++index) thumbnails.of(name(index), when);
  EXPECT_FALSE(thumbnails.idle());
  // Has to come before the wait below, since the worker cannot become idle while the first load is
  // blocked.
  gate.set_value();
  QElapsedTimer clock;
  clock.start();
  while (!thumbnails.idle() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(thumbnails.idle());
  EXPECT_TRUE(first->done());
  EXPECT_TRUE(first->image());
  // 202 files were asked for, two more than the cache keeps, so files 0 and 1 were let go. File 0
  // was already loading; file 1 was skipped, which leaves 201 calls.
  EXPECT_EQ(calls, 201);  // all but the second
}

TEST(Thumbnails, AnswersArriveInRequestOrderAndAFailingLoadAnswersNone) {
  Thumbnails thumbnails([](const std::filesystem::path& file) -> std::optional<QImage> {
    // The exception must not end the worker: file 3 counts as done without an image, and file 4
    // still gets one.
    if (file.filename() == "3.jpg") throw std::runtime_error("decoder ran out of memory");
    return QImage(2, 2, QImage::Format_ARGB32);
  });
  std::vector<std::shared_ptr<const ThumbnailResult>> results;
  for (int index = 0; index < 8; ++index) {
    results.push_back(thumbnails.of("/p/" + std::to_string(index) + ".jpg", Clock::time_point()));
  }
  bool ordered = true;
  QObject::connect(&thumbnails, &Thumbnails::loaded, [&] {
    // Scans the results in request order at each signal. A finished result behind a pending one
    // means that an answer overtook an earlier request.
    bool seenPending = false;
    for (const auto& result : results) {
      if (!result->done()) seenPending = true;
      else if (seenPending) ordered = false;
    }
  });
  waitFor(results);
  EXPECT_TRUE(ordered);
  EXPECT_FALSE(results[3]->image());
  EXPECT_TRUE(results[4]->image());
}

// Quitting with a screenful of photos still queued: only the load in progress is waited for.
TEST(Thumbnails, GoingAwayWaitsForTheLoadInProgressOnly) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  std::vector<std::shared_ptr<const ThumbnailResult>> held;
  {
    Thumbnails thumbnails([calls](const std::filesystem::path&) -> std::optional<QImage> {
      ++*calls;
      std::this_thread::sleep_for(milliseconds(20));
      return QImage(2, 2, QImage::Format_ARGB32);
    });
    // Held by the screens as well as by the cache, as on screen.
    for (int index = 0; index < 30; ++index) {
      held.push_back(thumbnails.of("/p/" + std::to_string(index) + ".jpg", Clock::time_point()));
    }
    while (*calls == 0) std::this_thread::yield();
  }
  EXPECT_EQ(*calls, 1);
}

}  // namespace
}  // namespace tolka::ui
