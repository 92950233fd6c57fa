/*
 * Checks that a second start of the program finds the first one through a socket in a temporary
 * runtime folder and has it show itself, after first checking that the request fails with no
 * listener.
 */
#include "desktop/platform/linux/single_instance.h"
#include "desktop/ui/linux/instance_server.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tolka::test {
namespace {

TEST(SingleInstance, SecondStartAsksTheFirstToShow) {
  TempDir runtime;
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", runtime.path().string());
  EXPECT_FALSE(desktop::askRunningInstanceToShow()) << "nobody listens yet";

  int shown = 0;
  ui::InstanceServer server([&shown] { ++shown; });
  ASSERT_TRUE(server.listen(QString::fromStdString(desktop::instanceSocketPath().string())));
  // The request gets its own thread because this one must process events for the server's callback
  // to run.
  std::thread second([] { EXPECT_TRUE(desktop::askRunningInstanceToShow()); });
  QElapsedTimer clock;
  clock.start();
  while (shown == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  second.join();
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace tolka::test
