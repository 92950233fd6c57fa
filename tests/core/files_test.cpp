#include "core/files.h"

#include "tests/support/file_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class Files : public ::testing::Test {
 protected:
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }

  // Must stay above dir_, which is initialised from it, and must live as long as the test, since
  // the folder goes with it.
  const test::TempDir temp_;
  const fs::path dir_ = temp_.path();
};

TEST_F(Files, WriteFileAtomicCreatesParentsAndReplaces) {
  const fs::path file = dir_ / "a" / "b" / "manifest.json";
  writeFileAtomic(file, "{\"v\":1}");
  EXPECT_EQ(readFile(file), "{\"v\":1}");
  writeFileAtomic(file, "{}");
  EXPECT_EQ(readFile(file), "{}");
  // The data passes through a file of the same name plus ".tmp", which must be gone after a
  // successful write.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(Files, PlantedLinksAreNeverWrittenThrough) {
  // Another local user's links at the paths we write: the files they point to stay untouched.
  writeFileAtomic(dir_ / "victim", "precious");
  if (const auto why = test::createSymlink(dir_ / "victim", dir_ / "manifest.json.tmp")) GTEST_SKIP() << *why;
  writeFileAtomic(dir_ / "manifest.json", "{}");
  EXPECT_EQ(readFile(dir_ / "manifest.json"), "{}");
  EXPECT_EQ(readFile(dir_ / "victim"), "precious");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "manifest.json.tmp")));

  ASSERT_FALSE(test::createSymlink(dir_ / "victim", dir_ / "f.part"));
  EXPECT_THROW(PartFile(dir_ / "f.part", 0), fs::filesystem_error);
  EXPECT_THROW(sha256HexOfFile(dir_ / "f.part"), fs::filesystem_error);
  EXPECT_THROW(syncFiles({dir_ / "f.part"}), fs::filesystem_error);
  EXPECT_EQ(readFile(dir_ / "victim"), "precious");
}

TEST_F(Files, FailedAtomicWriteLeavesNoTmpBehind) {
  fs::create_directory(dir_ / "target");  // a folder cannot be replaced by a file
  EXPECT_THROW(writeFileAtomic(dir_ / "target", "x"), fs::filesystem_error);
  EXPECT_FALSE(fs::exists(dir_ / "target.tmp"));
}

TEST_F(Files, PrivateFolderIsOwnerOnlyAndRefusesALink) {
  EXPECT_TRUE(createPrivateFolder(dir_ / "a" / ".tolka-partial"));
  EXPECT_TRUE(test::ownerOnly(dir_ / "a" / ".tolka-partial"));
  EXPECT_FALSE(createPrivateFolder(dir_ / "a" / ".tolka-partial"));
  fs::create_directory(dir_ / "elsewhere");
  if (const auto why = test::createSymlink(dir_ / "elsewhere", dir_ / "linked", test::LinkTo::folder)) GTEST_SKIP() << *why;
  EXPECT_THROW(createPrivateFolder(dir_ / "linked"), fs::filesystem_error);
}

TEST_F(Files, RenameNoReplaceNeverReplaces) {
  writeFileAtomic(dir_ / "part", "new");
  writeFileAtomic(dir_ / "taken", "old");
  try {
    renameNoReplace(dir_ / "part", dir_ / "taken");
    FAIL() << "no error";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_exists);
  }
  EXPECT_EQ(readFile(dir_ / "taken"), "old");
  renameNoReplace(dir_ / "part", dir_ / "free");
  EXPECT_EQ(readFile(dir_ / "free"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "part"));

  touch("photo.jpg");
  // Nothing holds a name that is only chosen, so it may be taken before it is used.
  // renameNoReplace then throws instead of replacing the other file.
  EXPECT_EQ(freeUniqueName(dir_, "photo.jpg"), dir_ / "photo (2).jpg");
  EXPECT_FALSE(fs::exists(dir_ / "photo (2).jpg")) << "only chosen, not created";
}

TEST_F(Files, ReadFileOfMissingFileThrows) {
  EXPECT_THROW(readFile(dir_ / "missing"), fs::filesystem_error);
}

TEST_F(Files, ReserveUniqueFileTakesTheFirstFreeName) {
  struct Case {
    std::vector<std::string> present;
    std::string wanted, created;
  };
  // The number goes before the last extension only, hence "archive.tar (2).gz". The leading dot of
  // ".profile" starts no extension, so its number goes at the end. Numbering starts at 2 and is
  // not tried while the plain name is free.
  const Case cases[] = {
      {{}, "photo.jpg", "photo.jpg"},
      {{"photo.jpg"}, "photo.jpg", "photo (2).jpg"},
      {{"photo.jpg", "photo (2).jpg"}, "photo.jpg", "photo (3).jpg"},
      {{"photo (2).jpg"}, "photo.jpg", "photo.jpg"},
      {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (2).gz"},
      {{"README"}, "README", "README (2)"},
      {{".profile"}, ".profile", ".profile (2)"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.created);
    // A folder per case, so that files from one case cannot take names in the next.
    const fs::path folder = dir_ / ("case-" + std::to_string(++index));
    fs::create_directory(folder);
    for (const std::string& name : c.present) writeFileAtomic(folder / name, "old");
    const fs::path created = reserveUniqueFile(folder, c.wanted);
    EXPECT_EQ(created, folder / c.created);
    EXPECT_TRUE(fs::is_regular_file(created));
    EXPECT_EQ(fs::file_size(created), 0u);
    for (const std::string& name : c.present) EXPECT_EQ(readFile(folder / name), "old");
  }
}

TEST_F(Files, ReserveUniqueFileIsBlockedByFoldersAndLinks) {
  fs::create_directory(dir_ / "photo.jpg");
  // A dangling link counts too.
  if (const auto why = test::createSymlink(dir_ / "nowhere", dir_ / "photo (2).jpg")) GTEST_SKIP() << *why;
  EXPECT_EQ(reserveUniqueFile(dir_, "photo.jpg"), dir_ / "photo (3).jpg");
  EXPECT_TRUE(fs::is_directory(dir_ / "photo.jpg"));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  // Each call holds its name, so the next one moves on.
  EXPECT_EQ(reserveUniqueFile(dir_, "photo.jpg"), dir_ / "photo (4).jpg");
}

TEST_F(Files, ReserveUniqueFileFailsWhenEveryNameIsTaken) {
  touch("a.txt");
  // The plain name and the numbers 2 to 10000 make 10000 names, all that are tried. One fewer here
  // and the call would succeed.
  for (int n = 2; n <= 10000; ++n) touch("a (" + std::to_string(n) + ").txt");
  try {
    reserveUniqueFile(dir_, "a.txt");
    FAIL() << "no error";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("No file name is left"), std::string::npos) << e.what();
    // The error names the file that was asked for, not the last variant tried.
    EXPECT_EQ(e.path1(), dir_ / "a.txt");
  }
  EXPECT_FALSE(fs::exists(dir_ / "a (10001).txt"));
}

TEST_F(Files, NameTheFileSystemRefusesIsTriedOnce) {
  // Every numbered variant would be refused too; the error says why at once.
  if (const auto why = test::longNamesPassForMissing(dir_)) GTEST_SKIP() << *why;
  const std::string tooLong(300, 'x');
  try {
    reserveUniqueFile(dir_, tooLong);
    FAIL() << "no error";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::filename_too_long);
    EXPECT_EQ(std::string(e.what()).find("No file name is left"), std::string::npos) << e.what();
    EXPECT_EQ(e.path1(), dir_ / tooLong);
  }
  EXPECT_THROW(freeUniqueName(dir_, tooLong), fs::filesystem_error);
}

TEST_F(Files, ReserveUniqueFileInAMissingFolderFails) {
  try {
    reserveUniqueFile(dir_ / "missing", "a.txt");
    FAIL() << "no error";
  } catch (const fs::filesystem_error& e) {
    // A missing folder must not be mistaken for a taken name, which would send the search through
    // all the numbers.
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(e.path1(), dir_ / "missing" / "a.txt");
  }
}

// A backslash separates on this platform too, so a Windows path still yields its last part. A path
// that ends in a separator has an empty base name.
TEST(BaseName, SplitsAtBothSeparators) {
  struct Case {
    std::string path, base;
  };
  const Case cases[] = {
      {"C:\\Out\\photo.jpg", "photo.jpg"},
      {"/home/me/Downloads/clip.mov", "clip.mov"},
      {"a/b\\c.txt", "c.txt"},
      {"plain.txt", "plain.txt"},
      {"dir/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(baseName(c.path), c.base) << c.path;
}

TEST_F(Files, HideOnWindowsLeavesTheFolderAlone) {
  const fs::path partial = dir_ / ".tolka-partial";
  fs::create_directory(partial);
  hideOnWindows(partial);
  EXPECT_TRUE(fs::is_directory(partial));
}

TEST_F(Files, DiskFreeBytes) {
  const std::optional<std::uint64_t> free = diskFreeBytes(dir_);
  ASSERT_TRUE(free.has_value());
  EXPECT_LE(*free, fs::space(dir_).capacity);
  // Unknown space is reported as no value, neither as an exception nor as 0, which would look like
  // a full disk.
  EXPECT_FALSE(diskFreeBytes(dir_ / "no" / "such" / "folder").has_value());
  EXPECT_FALSE(diskFreeBytes("").has_value());
}

// The system's own codes for a full disk or quota are in the platform's file beside this one.
TEST(DiskFull, TheLibrariesNoSpaceCountsAndOtherErrorsDoNot) {
  EXPECT_TRUE(isDiskFull(std::make_error_code(std::errc::no_space_on_device)));
  EXPECT_FALSE(isDiskFull(std::make_error_code(std::errc::permission_denied)));
  // The same number in another category is another error.
  EXPECT_FALSE(isDiskFull(std::error_code(ENOSPC, std::future_category())));
}

}  // namespace
}  // namespace tolka::core
