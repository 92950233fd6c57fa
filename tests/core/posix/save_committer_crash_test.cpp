// A group's save stopped dead half way, as a power cut would stop it: what is on disk reads back
// as the files saved so far and the part files of the others, and a retry saves each of them
// once.
#include "tests/core/save_committer_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <set>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;

// The folder the group is saved in. A death test's child runs the test afresh in a process of its
// own: it finds the folder of the test that started it in its environment.
class HandedDownFolder {
 public:
  HandedDownFolder() {
    if (const char* inherited = std::getenv(variable)) {
      path_ = inherited;
      return;
    }
    own_.emplace();
    path_ = own_->path();
    ::setenv(variable, path_.c_str(), 1);
  }
  ~HandedDownFolder() {
    if (own_) ::unsetenv(variable);
  }
  HandedDownFolder(const HandedDownFolder&) = delete;
  HandedDownFolder& operator=(const HandedDownFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  static constexpr const char* variable = "TOLKA_TEST_HANDED_DOWN_FOLDER";
  std::optional<test::TempDir> own_;
  fs::path path_;
};

const std::vector<test::Kept> files{{"a.txt", "alpha"}, {"b.txt", "bravo"}, {"empty.txt", "", false}};
const std::string id = "transfer-1";

// In the child: saves the files in one group until the crash point kills it.
void saveUntilKilled(const fs::path& folder, const char* crashAt) {
  ::setenv("TOLKA_CRASH_AT", crashAt, 1);
  ::setenv("TMPDIR", folder.c_str(), 1);  // what the child makes for itself goes with the folder
  test::Committing saving(folder);
  saving.saveTogether({saving.transfer(id, files)});
}

struct Stop {
  const char* crashAt;
  std::size_t moved;  // files moved into the save folder before it
};
void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.crashAt; }

class SaveCommitterCrashTest : public ::testing::TestWithParam<Stop> {};

TEST_P(SaveCommitterCrashTest, ReadsBackAsSavedOrStillToSaveAndTheRetrySavesEachOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Stop stop = GetParam();
  const HandedDownFolder folder;
  EXPECT_EXIT(saveUntilKilled(folder.path(), stop.crashAt), ::testing::KilledBySignal(SIGKILL), "");

  const fs::path saveDir = folder.path() / "save";
  std::optional<Transfer> read = Transfer::load(id, folder.path() / "partial" / id, saveDir);
  ASSERT_TRUE(read);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TransferFile& file = read->files[i];
    if (i < stop.moved) {
      EXPECT_EQ(file.savedAs, files[i].name);
      EXPECT_EQ(readFile(saveDir / files[i].name), files[i].content);
    } else {
      EXPECT_FALSE(file.savedAs) << files[i].name;
      EXPECT_EQ(readFile(read->partFile(file)), files[i].content) << "the part file is kept for the retry";
    }
  }

  test::Committing retry(folder.path());
  retry.saveTogether({std::make_shared<Transfer>(std::move(*read))});
  std::set<std::string> saved;
  for (const auto& entry : fs::directory_iterator(saveDir)) saved.insert(entry.path().filename().string());
  EXPECT_THAT(saved, ::testing::UnorderedElementsAre("a.txt", "b.txt", "empty.txt"));
  for (const test::Kept& file : files) EXPECT_EQ(readFile(saveDir / file.name), file.content);
}

INSTANTIATE_TEST_SUITE_P(Stops, SaveCommitterCrashTest,
                         ::testing::Values(Stop{"recorded:1", 0}, Stop{"renamed:1", 1}, Stop{"renamed:2", 2},
                                           Stop{"renamed:3", 3}),
                         [](const ::testing::TestParamInfo<Stop>& stop) {
                           std::string name = stop.param.crashAt;
                           std::replace(name.begin(), name.end(), ':', '_');
                           return name;
                         });

}  // namespace
}  // namespace tolka::core
