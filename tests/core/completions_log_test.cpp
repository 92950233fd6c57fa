// A transfer's completions log read back with its manifest, as a crash may leave them.
#include "core/files.h"
#include "core/transfer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;

class CompletionsLogTest : public ::testing::Test {
 protected:
  CompletionsLogTest() {
    fs::create_directories(dir());
    fs::create_directories(saveDir());
    // A manifest as written before completions had a log of their own: "a" saved in it already.
    writeFileAtomic(dir() / "manifest.json",
                    R"({"deviceId":"phone-1","files":[{"id":"a","name":"a.bin","size":1,"savedAs":"a.bin"},)"
                    R"({"id":"b","name":"b.bin","size":1},{"id":"c","name":"c.bin","size":1},)"
                    R"({"id":"d","name":"d.bin","size":1}]})");
  }
  fs::path dir() const { return root_ / "transfer-1"; }
  fs::path saveDir() const { return root_ / "save"; }
  fs::path log() const { return dir() / "completions.log"; }
  Transfer load() const { return Transfer::load("transfer-1", dir(), saveDir()).value(); }

  test::TempDir root_;
};

TEST_F(CompletionsLogTest, LogIsFoldedIntoTheManifestAndACutLastLineIgnored) {
  // "b" saved; "c" moved by a crash before its "savedAs" line; "d" recorded as being saved but
  // never moved, and its "savedAs" line cut off by the crash.
  writeFileAtomic(log(), "{\"id\":\"b\",\"saving\":\"b.bin\"}\n{\"id\":\"b\",\"savedAs\":\"b.bin\"}\n"
                         "{\"id\":\"c\",\"saving\":\"c (2).bin\"}\n{\"id\":\"d\",\"saving\":\"d.bin\"}\n"
                         "{\"id\":\"d\",\"sav");
  writeFileAtomic(saveDir() / "c (2).bin", "c");
  writeFileAtomic(dir() / "d.part", "d");

  const Transfer transfer = load();
  ASSERT_EQ(transfer.files.size(), 4u);
  EXPECT_EQ(transfer.files[0].savedAs, "a.bin");
  EXPECT_EQ(transfer.files[1].savedAs, "b.bin");
  EXPECT_EQ(transfer.files[2].savedAs, "c (2).bin");
  EXPECT_EQ(transfer.files[3].savedAs, std::nullopt);
  EXPECT_FALSE(fs::exists(log()));
  EXPECT_EQ(readFile(dir() / "manifest.json"),
            R"({"deviceId":"phone-1","files":[{"id":"a","name":"a.bin","size":1,"savedAs":"a.bin"},)"
            R"({"id":"b","name":"b.bin","size":1,"savedAs":"b.bin"},)"
            R"({"id":"c","name":"c.bin","size":1,"savedAs":"c (2).bin"},{"id":"d","name":"d.bin","size":1}]})");
}

TEST_F(CompletionsLogTest, RecordedCompletionsReadBackFlushedOrNot) {
  Transfer::recordCompletions(dir(), Transfer::completionLine("b", Transfer::Step::saving, "b.bin"), {});
  Transfer::appendCompletions(dir(), Transfer::completionLine("b", Transfer::Step::saved, "b.bin"));
  EXPECT_EQ(load().files[1].savedAs, "b.bin");
}

TEST_F(CompletionsLogTest, DamagedLogIsRefused) {
  for (const std::string text : {"not json\n", "{\"id\":\"zz\",\"savedAs\":\"x\"}\n",
                                 "{\"id\":\"b\",\"savedAs\":\"../escape\"}\n", "[1]\n"}) {
    writeFileAtomic(log(), text);
    EXPECT_THROW(load(), FormatError) << text;
  }
}

}  // namespace
}  // namespace tolka::core
