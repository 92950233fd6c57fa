#include "desktop/platform/linux/single_instance.h"
#include "desktop/ui/linux/instance_server.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/wait.h>
#include <unistd.h>

namespace tolka::test {
namespace {

using desktop::InstanceLock;

TEST(SingleInstance, LockIsHeldUntilTheHolderEnds) {
  TempDir runtime;
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", runtime.path().string());
  // A child process takes the lock and holds it until told to end.
  int toChild[2];
  int fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const char taken = desktop::takeInstanceLock() == InstanceLock::taken ? 'y' : 'n';
    (void)!::write(fromChild[1], &taken, 1);
    char end;
    (void)!::read(toChild[0], &end, 1);
    ::_exit(0);
  }
  char taken = 0;
  ASSERT_EQ(::read(fromChild[0], &taken, 1), 1);
  EXPECT_EQ(taken, 'y');
  EXPECT_EQ(desktop::takeInstanceLock(), InstanceLock::heldByAnother);
  ASSERT_EQ(::write(toChild[1], "x", 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
  EXPECT_EQ(desktop::takeInstanceLock(), InstanceLock::taken);
}

TEST(SingleInstance, SecondStartAsksTheFirstToShow) {
  TempDir runtime;
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", runtime.path().string());
  EXPECT_FALSE(desktop::askRunningInstanceToShow()) << "nobody listens yet";

  int shown = 0;
  ui::InstanceServer server([&shown] { ++shown; });
  ASSERT_TRUE(server.listen(QString::fromStdString(desktop::instanceSocketPath().string())));
  std::thread second([] { EXPECT_TRUE(desktop::askRunningInstanceToShow()); });
  QElapsedTimer clock;
  clock.start();
  while (shown == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  second.join();
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace tolka::test
