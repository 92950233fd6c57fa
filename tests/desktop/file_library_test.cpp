/*
 * Checks the library through the history of what it published as much as through its current
 * files: a scan adds one entry, a burst of changes adds one more, and a dropped scan adds none.
 * Tests that expect no further entry keep the loop running for longer than the debounce before
 * comparing. Listing, links, watching, changing the folder and filtering are each tried on real
 * files in a temporary folder.
 */
#include "desktop/file_library.h"

#include "core/files.h"
#include "tests/desktop/file_library_fixture.h"
#include "tests/support/file_system.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

namespace tolka::desktop {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using core::FileKind;
using core::writeFileAtomic;
using test_library::FileLibraryTest;
using test_library::namesOf;
using namespace std::chrono_literals;

TEST_F(FileLibraryTest, ListsPlainVisibleFilesNewestFirst) {
  writeFileAtomic(save / "sub" / "inner.jpg", "nested");
  // Five bytes of content, which the size check below relies on.
  file("old.jpg", 3h, "12345");
  file("new.mp4", 1h);
  file("middle.pdf", 2h);
  file(".hidden.jpg", 0s);
  file("desktop.ini", 0s);
  file("Thumbs.db", 0s);

  auto lib = library(nullptr);
  EXPECT_FALSE(lib->loaded());
  load(*lib);
  ASSERT_EQ(namesOf(FileSelection(lib->files())),
            (std::vector<std::string>{"new.mp4", "middle.pdf", "old.jpg"}));
  const LibraryFile& old = (*lib->files())[2];
  EXPECT_EQ(old.file, save / "old.jpg");
  EXPECT_EQ(old.size, 5);
  // The age is measured a little after the file was stamped, so a minute either way leaves room
  // for a slow run and coarse file times.
  const auto age = std::chrono::system_clock::now() - old.modified;
  EXPECT_GT(age, 3h - 1min);
  EXPECT_LT(age, 3h + 1min);
  // A complete load notifies once, not once per file.
  EXPECT_EQ(published.size(), 1u);
}

TEST_F(FileLibraryTest, NamesHiddenOnlyInTheirExactCaseAreListedInAnother) {
  // Alone in the folder, as Windows cannot hold both cases of one name.
  file("Desktop.ini", 1h);
  file("thumbs.DB", 2h);
  auto lib = library(nullptr);
  load(*lib);
  EXPECT_EQ(namesOf(FileSelection(lib->files())), (std::vector<std::string>{"Desktop.ini", "thumbs.DB"}));
}

TEST_F(FileLibraryTest, LinksAreNotListed) {
  file("old.jpg", 3h);
  fs::create_directories(save / "sub");
  // The first link finds out whether links can be made here at all and skips if not. Once it has
  // worked, the folder link must work too.
  if (const auto why = test::createSymlink(save / "old.jpg", save / "link.jpg")) GTEST_SKIP() << *why;
  ASSERT_FALSE(test::createSymlink(save / "sub", save / "linked-folder", test::LinkTo::folder));
  auto lib = library(nullptr);
  load(*lib);
  EXPECT_EQ(namesOf(FileSelection(lib->files())), (std::vector<std::string>{"old.jpg"}));
}

TEST_F(FileLibraryTest, MissingFolderIsCreatedAndListedEmpty) {
  auto lib = library(nullptr);
  load(*lib);
  EXPECT_TRUE(fs::is_directory(save));
  EXPECT_TRUE(lib->files()->empty());
  // One entry holding an empty list: the empty result is still announced, which differs from no
  // notification.
  EXPECT_EQ(published, (std::vector<std::vector<std::string>>{{}}));
}

TEST_F(FileLibraryTest, WatchedChangesInABurstCauseOneRescan) {
  auto lib = library();
  load(*lib);
  file("a.jpg", 3s);
  file("b.jpg", 2s);
  file("c.jpg", 1s);
  fs::create_directories(save / "folder");
  writeFileAtomic(save / "folder" / "deeper.txt", "not a direct entry");
  runUntil([&] { return published.size() == 2; });
  // Twice the default debounce of 300 ms, so a second rescan from the same burst would have been
  // published by now.
  runFor(600ms);
  EXPECT_EQ(published, (std::vector<std::vector<std::string>>{{}, {"c.jpg", "b.jpg", "a.jpg"}}));

  fs::remove(save / "b.jpg");
  runUntil([&] { return published.size() == 3; });
  EXPECT_EQ(published.back(), (std::vector<std::string>{"c.jpg", "a.jpg"}));
}

TEST_F(FileLibraryTest, WithoutAWatcherChangedStillRefreshesOncePerBurst) {
  // The watch function throws, as when the system has no watches left. Loading must still work,
  // and changed() then becomes the way to ask for a rescan.
  auto lib = library([](auto, const fs::path& folder, auto) -> std::unique_ptr<FolderWatcher> {
    throw fs::filesystem_error("Could not watch", folder, std::make_error_code(std::errc::no_space_on_device));
  }, 50ms);
  load(*lib);
  file("a.jpg", 1s);
  // Six debounce periods of 50 ms pass, showing that the new file alone triggers nothing.
  runFor(300ms);
  EXPECT_EQ(published.size(), 1u) << "nothing watches the folder";
  // The loop does not turn between these calls, so all three fall into one burst and may add only
  // one entry.
  lib->changed();
  lib->changed();
  lib->changed();
  runUntil([&] { return published.size() == 2; });
  runFor(200ms);
  EXPECT_EQ(published, (std::vector<std::vector<std::string>>{{}, {"a.jpg"}}));
}

TEST_F(FileLibraryTest, SetDirDropsTheOldScanAndWatchesTheNewFolder) {
  const fs::path oldFolder = save;
  writeFileAtomic(oldFolder / "old.txt", "old");
  const fs::path newFolder = temp / "elsewhere";
  writeFileAtomic(newFolder / "new.txt", "new");

  auto lib = library();
  // The old folder's scan is under way when the folder changes; its result must never show.
  asio::post(io, [&] {
    asio::co_spawn(io, lib->load(), asio::detached);
    asio::co_spawn(io, lib->setDir(newFolder), asio::detached);
  });
  runUntil([&] { return lib->loaded(); });
  // Gives a late result of the old scan the chance to show up before the history is compared.
  runFor(100ms);
  // The first entry was published while loaded() was still false, the second after the new
  // folder's scan. The name old.txt appears in neither.
  EXPECT_EQ(published, (std::vector<std::vector<std::string>>{{"(loading)"}, {"new.txt"}}));
  EXPECT_EQ(lib->dir(), newFolder);

  writeFileAtomic(oldFolder / "ignored.txt", "old folder is no longer watched");
  // Longer than the 300 ms debounce, so a watcher left on the old folder would have caused a third
  // entry.
  runFor(500ms);
  EXPECT_EQ(published.size(), 2u);
  writeFileAtomic(newFolder / "newer.txt", "seen");
  runUntil([&] { return published.size() == 3; });
  // Only the number is compared, as the two files were written moments apart without set times.
  EXPECT_EQ(published.back().size(), 2u);
}

TEST_F(FileLibraryTest, FilterByKindAndQueryKeepsTheOrder) {
  file("Holiday Clip.MP4", 1h);
  file("annual REPORT 2024.pdf", 2h);
  file("clip-old.mov", 3h);
  file("report.jpg", 4h);
  file("ÄRGER im Büro.docx", 5h);
  auto lib = library(nullptr);
  // The map holds these five kinds at zero even before the first load, so a kind without files is
  // present rather than absent.
  EXPECT_EQ(lib->counts(), (std::map<FileKind, int>{{FileKind::photo, 0}, {FileKind::video, 0}, {FileKind::document, 0},
                                                    {FileKind::archive, 0}, {FileKind::other, 0}}));
  load(*lib);

  // No kind set means no restriction by kind. The query loses its surrounding spaces and tab and
  // ignores case, and the 2 h old match stays ahead of the 4 h old one.
  EXPECT_EQ(namesOf(lib->filter(std::nullopt, "  Report\t")),
            (std::vector<std::string>{"annual REPORT 2024.pdf", "report.jpg"}));
  EXPECT_EQ(namesOf(lib->filter(std::set{FileKind::video}, "")),
            (std::vector<std::string>{"Holiday Clip.MP4", "clip-old.mov"}));
  // Kind and query must both match: report.jpg passes as a photo but has no "clip" in its name.
  EXPECT_EQ(namesOf(lib->filter(std::set{FileKind::video, FileKind::photo}, "CLIP")),
            (std::vector<std::string>{"Holiday Clip.MP4", "clip-old.mov"}));
  // An empty set lets nothing through, unlike std::nullopt above.
  EXPECT_TRUE(lib->filter(std::set<FileKind>{}, "").empty());
  // Case is ignored beyond ASCII too: "ä" finds "Ä".
  EXPECT_EQ(namesOf(lib->filter(std::nullopt, "ärger IM büro")), (std::vector<std::string>{"ÄRGER im Büro.docx"}));
  EXPECT_EQ(lib->filter(std::nullopt, "   ").size(), 5u);
  // The counts cover the whole folder whatever was filtered before: one jpg, mp4 and mov as two
  // videos, pdf and docx as two documents.
  EXPECT_EQ(lib->counts(), (std::map<FileKind, int>{{FileKind::photo, 1}, {FileKind::video, 2}, {FileKind::document, 2},
                                                    {FileKind::archive, 0}, {FileKind::other, 0}}));
}

}  // namespace
}  // namespace tolka::desktop
