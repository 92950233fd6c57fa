// Grouped saving on its own, without a server: the names files are saved under, and what one
// group does when some of its transfers are no longer wanted.
#include "tests/core/save_committer_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;
using test::Committing;
using test::Kept;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Everything under folder, each path relative to it.
std::set<std::string> everythingIn(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    found.insert(fs::relative(entry.path(), folder).generic_string());
  }
  return found;
}

TEST(SaveCommitterTest, NamesThatClashOrLeadOutOfTheFolderAreSavedInsideItUnderFreeNames) {
  Committing saving;
  fs::create_directories(saving.saveDir / "photo (2).jpg");  // a folder takes a name too
  writeFileAtomic(saving.saveDir / "photo.jpg", "the user's own");
  // Two transfers in one group, whose names clash with the folder's and with each other once
  // they are made safe.
  const auto first = saving.transfer("transfer-1", {{"photo.jpg", "one"}, {"../photo.jpg", "two"}, {"../../up.txt", "up"}});
  const auto second = saving.transfer("transfer-2", {{"C:\\Users\\photo.jpg", "three"}, {"..", "dots"}, {"/", "slash"}});
  const std::vector<std::string> names = saving.saveTogether({first, second});

  ASSERT_EQ(names.size(), 6u);
  EXPECT_THAT(std::set<std::string>(names.begin(), names.end()),
              UnorderedElementsAre("photo (3).jpg", "photo (4).jpg", "photo (5).jpg", "up.txt", "file", "file (2)"));
  // Each name holds its own file's bytes, and its record says so.
  const std::vector<std::string> contents{"one", "two", "up", "three", "dots", "slash"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(readFile(saving.saveDir / names[i]), contents[i]) << names[i];
  for (const auto& transfer : {first, second}) {
    const std::optional<Transfer> record = Transfer::load(transfer->id, transfer->dir, saving.saveDir);
    ASSERT_TRUE(record);
    for (std::size_t i = 0; i < record->files.size(); ++i) {
      EXPECT_EQ(record->files[i].savedAs, transfer->files[i].savedAs);
      EXPECT_FALSE(fs::exists(transfer->partFile(transfer->files[i])));
    }
  }
  EXPECT_EQ(readFile(saving.saveDir / "photo.jpg"), "the user's own");
  EXPECT_TRUE(fs::is_empty(saving.saveDir / "photo (2).jpg"));
  EXPECT_THAT(everythingIn(saving.root),
              UnorderedElementsAre("devices.json", "partial", "partial/transfer-1", "partial/transfer-1/manifest.json",
                                   "partial/transfer-2", "partial/transfer-2/manifest.json", "save", "save/photo.jpg",
                                   "save/photo (2).jpg", "save/photo (3).jpg", "save/photo (4).jpg", "save/photo (5).jpg",
                                   "save/up.txt", "save/file", "save/file (2)"));
}

TEST(SaveCommitterTest, AGroupSavesWhatIsStillWantedAndLeavesTheRestForARetry) {
  Committing saving;
  const auto kept = saving.transfer("transfer-1", {{"kept.txt", "kept"}, {"empty.txt", "", false}});
  const auto dropped = saving.transfer("transfer-2", {{"dropped.txt", "dropped"}});
  // Dropped after its completion was checked, before its group was committed.
  dropped->gone = true;
  EXPECT_THAT(saving.saveTogether({kept, dropped}), ElementsAre("kept.txt", "empty.txt", "error not_found"));
  EXPECT_TRUE(kept->finished());
  EXPECT_EQ(readFile(saving.saveDir / "empty.txt"), "");
  EXPECT_FALSE(dropped->files[0].savedAs);
  EXPECT_EQ(readFile(dropped->partFile(dropped->files[0])), "dropped");
  EXPECT_FALSE(fs::exists(saving.saveDir / "dropped.txt"));
}

}  // namespace
}  // namespace tolka::core
