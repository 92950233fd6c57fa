/*
 * Checks that states posted in quick succession from another thread lead to one render, of the
 * newest state, on the thread of the Qt application.
 */
#include "desktop/ui/snapshot_inbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace tolka::test {
namespace {

TEST(SnapshotInbox, RendersTheNewestOfASeriesOnTheUiThread) {
  std::vector<std::string> rendered;
  bool onUiThread = true;
  ui::SnapshotInbox inbox([&](std::shared_ptr<const desktop::AppState> state) {
    onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    rendered.push_back(state->name);
  });
  std::thread engine([&inbox] {
    for (int index = 1; index <= 100; ++index) {
      auto state = std::make_shared<desktop::AppState>();
      state->name = "snapshot " + std::to_string(index);
      inbox.post(state);
    }
  });
  // All hundred posts are finished before events are processed, so exactly one render, "snapshot
  // 100", can be expected.
  engine.join();
  QCoreApplication::processEvents();
  ASSERT_FALSE(rendered.empty());
  EXPECT_EQ(rendered.back(), "snapshot 100");
  EXPECT_EQ(rendered.size(), 1u);
  EXPECT_TRUE(onUiThread);
}

}  // namespace
}  // namespace tolka::test
