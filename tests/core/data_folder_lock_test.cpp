#include "core/data_folder_lock.h"

#include "core/system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace tolka::core {
namespace {

TEST(DataFolderLock, TheSecondLearnsWhoHoldsItUntilTheHolderLetsGo) {
  const test::TempDir folder;
  auto first = std::make_unique<DataFolderLock>(folder.path(), "tolka-receiver", "systemctl --user stop tolka-receiver");
  ASSERT_TRUE(first->taken());
  const DataFolderLock second(folder.path(), "tolka", "“Quit Tolka” in its tray menu");
  ASSERT_FALSE(second.taken());
  ASSERT_TRUE(second.holder());
  EXPECT_EQ(second.holder()->program, "tolka-receiver");
  EXPECT_EQ(second.holder()->pid, processId());
  EXPECT_EQ(alreadyRunningText(second.holder(), folder.path()),
            "Tolka is already running as tolka-receiver (pid " + std::to_string(processId()) +
                "); stop it with: systemctl --user stop tolka-receiver");

  first.reset();
  const DataFolderLock third(folder.path(), "tolka", "“Quit Tolka” in its tray menu");
  EXPECT_TRUE(third.taken()) << "the lock goes with its holder";
  const DataFolderLock fourth(folder.path(), "tolka-receiver", "kill 1");
  ASSERT_FALSE(fourth.taken());
  EXPECT_EQ(fourth.holder()->program, "tolka") << "the new holder's note replaced the old one";
}

TEST(DataFolderLock, AHolderWithoutANoteIsStillNamedByItsFolder) {
  const test::TempDir folder;
  NativeFile silent = NativeFile::open(DataFolderLock::fileIn(folder.path()), NativeFile::Open::write);
  ASSERT_TRUE(silent.tryLockExclusive());
  const DataFolderLock second(folder.path(), "tolka", "“Quit Tolka” in its tray menu");
  ASSERT_FALSE(second.taken());
  EXPECT_EQ(alreadyRunningText(second.holder(), folder.path()),
            "Tolka is already running on the data folder " + folder.path().string() + " (it holds " +
                DataFolderLock::fileIn(folder.path()).string() + ")");
}

}  // namespace
}  // namespace tolka::core
