/*
 * Exercises the queue of files offered to phones together with the folder that holds one JSON file
 * per transfer. After adding, saving, removing or loading, the tests compare the transfers in
 * memory with the files on disk, since the two have to agree. Others pin the JSON read from a
 * transfer file and the smaller offer made for the phone. The wait tests run coroutines on an
 * io_context that the test drives by hand, so a wait moves on only when the test polls or runs it.
 */
#include "core/outbox.h"

#include "core/files.h"
#include "core/timestamp.h"
#include "tests/support/captured_log.h"
#include "tests/support/file_system.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::errorOf;
using test::TempDir;

class OutboxTest : public ::testing::Test {
 protected:
  // Nothing else here creates the "files" folder, so this relies on writeFileAtomic making missing
  // parent folders. A second call with the same name replaces the content and returns the same
  // path.
  fs::path makeFile(const std::string& name, const std::string& content) {
    const fs::path file = dir / "files" / name;
    writeFileAtomic(file, content);
    return file;
  }

  // The folder does not exist until something is written to it, and directory_iterator would throw
  // on a missing one, so that case counts as no files. The order of the result is unspecified.
  std::vector<fs::path> transferFiles() const {
    std::vector<fs::path> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
    return found;
  }

  // Declaration order matters: folder is built from dir, and outbox from folder.
  TempDir dir;
  fs::path folder = dir / "outbox";
  Outbox outbox{folder};
};

// A path as a JSON string, quotes and escapes included.
std::string jsonText(const fs::path& path) { return json::serialize(json::value(utf8Of(path))); }

TEST_F(OutboxTest, AddNumbersFilesInOrderAndWritesTheTransferFile) {
  const fs::path a = makeFile("a.txt", "aaaaa");
  const fs::path b = makeFile("b c.jpg", "");
  const fs::path c = makeFile("c.bin", "cc");
  // Whole milliseconds, a fraction dropped towards the past, also before 1970.
  test::setModifiedTime(a, std::chrono::system_clock::time_point(1714558830123456us));
  test::setModifiedTime(b, std::chrono::system_clock::time_point(-500us));

  const OutgoingTransfer transfer = outbox.add("phone-1", {a, b, c});
  EXPECT_EQ(transfer.id.size(), 22u);
  EXPECT_EQ(transfer.deviceId, "phone-1");
  ASSERT_EQ(transfer.files.size(), 3u);
  // 1714558830123456 µs loses its last three digits. The -500 µs of the second file is -0.5 ms and
  // must become -1; a cast that cuts towards zero would give 0.
  EXPECT_EQ(transfer.files[0].modified, 1714558830123);
  EXPECT_EQ(transfer.files[1].modified, -1);
  EXPECT_EQ(transfer.files[1].name, "b c.jpg");
  EXPECT_EQ(transfer.totalBytes(), 7);
  EXPECT_FALSE(transfer.finished());

  // The id, the creation time and the third file's modification time differ from run to run, so
  // the expected text takes them from the returned transfer. The rest is literal, which fixes the
  // key order and the file ids counted from 1.
  const std::string created = formatIsoTimestamp(transfer.created);
  EXPECT_TRUE(std::regex_match(created, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z)"))) << created;
  const std::string expected =
      R"({"id":")" + transfer.id + R"(","deviceId":"phone-1","created":")" + created + R"(","files":[)" +
      R"({"id":"1","path":)" + jsonText(a) + R"(,"name":"a.txt","size":5,"modified":1714558830123,"done":false},)" +
      R"({"id":"2","path":)" + jsonText(b) + R"(,"name":"b c.jpg","size":0,"modified":-1,"done":false},)" +
      R"({"id":"3","path":)" + jsonText(c) +
      R"(,"name":"c.bin","size":2,"modified":)" + std::to_string(transfer.files[2].modified) + R"(,"done":false}]})";
  EXPECT_EQ(readFile(folder / (transfer.id + ".json")), expected);
  // Equality here requires that the creation time in memory is no finer than its text can express;
  // otherwise a reloaded transfer would differ from the one added.
  EXPECT_EQ(OutgoingTransfer::fromJson(json::parse(expected).as_object()).created, transfer.created);
}

TEST_F(OutboxTest, NotAFileQueuesNothing) {
  const fs::path good = makeFile("good.txt", "x");
  fs::create_directories(dir / "a folder");
  // The good file comes first in the list, so a failure at the second must also discard what was
  // already accepted: a transfer is queued whole or not at all.
  for (const fs::path& bad : {dir / "a folder", dir / "missing.txt"}) {
    const std::string error = errorOf<fs::filesystem_error>([&] { outbox.add("phone-1", {good, bad}); });
    EXPECT_NE(error.find("Not a file"), std::string::npos) << error;
    EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
  }
  EXPECT_TRUE(outbox.all().empty());
  EXPECT_TRUE(transferFiles().empty());
}

TEST_F(OutboxTest, NameThatIsNotUtf8IsRefused) {
  // The phone could not read the offer, and the transfer file would not load at the next start.
  if (const auto why = test::createFileNamedNotUnicode(dir.path())) GTEST_SKIP() << *why;
  const fs::path file = dir.path() / test::nameNotUnicode();
  EXPECT_THROW(outbox.add("phone-1", {file}), fs::filesystem_error);
  EXPECT_TRUE(outbox.all().empty());
  EXPECT_TRUE(transferFiles().empty());
}

TEST_F(OutboxTest, TransferThatCannotBeWrittenIsNotQueued) {
  // A plain file in the folder's place makes the write fail whatever rights the test runs with,
  // which read-only permissions would not do for root.
  writeFileAtomic(folder, "a file where the folder should be");
  EXPECT_THROW(outbox.add("phone-1", {makeFile("a.txt", "a")}), fs::filesystem_error);
  // Checked in memory only; the transferFiles helper would throw here, as the path is not a
  // folder.
  EXPECT_TRUE(outbox.all().empty());
  EXPECT_TRUE(outbox.forDevice("phone-1").empty());
}

TEST_F(OutboxTest, RemoveAndRemoveDevice) {
  const fs::path file = makeFile("a.txt", "a");
  const OutgoingTransfer first = outbox.add("phone-1", {file});
  const OutgoingTransfer second = outbox.add("phone-2", {file});
  const OutgoingTransfer third = outbox.add("phone-1", {file});

  // byId points at the outbox's own entry, so this change shows in forDevice at once. Without a
  // save, the transfer's file still says it is not done.
  outbox.byId(third.id)->files[0].done = true;
  ASSERT_EQ(outbox.forDevice("phone-1").size(), 1u) << "a finished transfer is not offered";
  EXPECT_EQ(outbox.forDevice("phone-1")[0].id, first.id);

  // An unknown id is ignored. Removing the device then also takes its finished transfer, which
  // forDevice no longer lists, leaving just the one for phone-2.
  outbox.remove("never-queued");
  outbox.removeDevice("phone-1");
  ASSERT_EQ(outbox.all().size(), 1u);
  EXPECT_EQ(outbox.all()[0].id, second.id);
  EXPECT_EQ(transferFiles(), std::vector<fs::path>{folder / (second.id + ".json")});
  outbox.remove(second.id);
  EXPECT_EQ(outbox.byId(second.id), nullptr);
  EXPECT_TRUE(transferFiles().empty());
}

TEST(OutgoingTransferJson, DoneMayBeMissingOrNullAndEverythingElseIsRequired) {
  const auto parse = [](const std::string& files) {
    return OutgoingTransfer::fromJson(
        json::parse(R"({"id":"t","deviceId":"d","created":"2024-05-01T10:20:30.123Z","files":[)" + files + "]}")
            .as_object());
  };
  // The five required keys without braces, so that a case can append its own "done".
  const std::string base = R"("id":"1","path":"/p/a","name":"a","size":3,"modified":4)";
  EXPECT_FALSE(parse("{" + base + "}").files[0].done);
  EXPECT_FALSE(parse("{" + base + R"(,"done":null})").files[0].done);
  EXPECT_TRUE(parse("{" + base + R"(,"done":true})").finished());

  // In order: no path, a size given as text, a fractional time, a numeric id, a "done" that is not
  // a boolean, and an entry that is not an object.
  const std::string broken[] = {
      R"({"id":"1","name":"a","size":3,"modified":4})",
      R"({"id":"1","path":"/p/a","name":"a","size":"3","modified":4})",
      R"({"id":"1","path":"/p/a","name":"a","size":3,"modified":4.5})",
      R"({"id":1,"path":"/p/a","name":"a","size":3,"modified":4})",
      "{" + base + R"(,"done":"yes"})",
      R"("a file")",
  };
  for (const std::string& files : broken) EXPECT_THROW(parse(files), FormatError) << files;
  EXPECT_THROW(OutgoingTransfer::fromJson(json::parse(R"({"id":"t","deviceId":"d","created":"yesterday","files":[]})").as_object()),
               FormatError);
  // The missing key here is deviceId.
  EXPECT_THROW(OutgoingTransfer::fromJson(json::parse(R"({"id":"t","created":"2024-05-01T10:20:30Z","files":[]})").as_object()),
               FormatError);
}

TEST(OutgoingTransferJson, OfferShowsNeitherPathsNorTimes) {
  const OutgoingTransfer transfer{"t1", "phone-1", std::chrono::system_clock::now(),
                                  {{"1", "/home/u/a.txt", "a.txt", 3, 1000, true}, {"2", "/x/b", "b", 0, 5, false}}};
  EXPECT_EQ(json::serialize(transfer.toOffer()),
            R"({"id":"t1","files":[{"id":"1","name":"a.txt","size":3,"done":true},{"id":"2","name":"b","size":0,"done":false}]})");
  EXPECT_TRUE(OutgoingTransfer{}.finished()) << "an empty transfer counts as finished";
}

TEST_F(OutboxTest, LoadKeepsUnfinishedTransfersOfPairedPhonesInFolderOrder) {
  const fs::path file = makeFile("a.txt", "a");
  // Plays the part of an earlier run on the same folder. The fixture's outbox stays empty until
  // load, so what it holds afterwards can come only from the files.
  Outbox writer(folder);
  const OutgoingTransfer kept = writer.add("phone-1", {file, file});
  writer.add("phone-2", {file});
  OutgoingTransfer finished = writer.add("phone-1", {file});
  // add returned a copy, so setting the flag changes neither the writer's entry nor the file; save
  // is what puts it on disk.
  finished.files[0].done = true;
  writer.save(finished);
  OutgoingTransfer half = writer.add("phone-1", {file, file});
  half.files[0].done = true;
  writer.save(half);
  // Written by hand without "done" keys.
  const std::string noDone = randomId();
  writeFileAtomic(folder / (noDone + ".json"),
                  R"({"id":")" + noDone + R"(","deviceId":"phone-1","created":"2024-05-01T10:20:30.123Z",)"
                  R"("files":[{"id":"1","path":"/p","name":"p","size":1,"modified":2}]})");
  // An array at the root, text cut short, a byte sequence that is not UTF-8, and a missing
  // creation time. The last names a paired phone, so pairing is not the reason it is dropped.
  const std::map<std::string, std::string> broken = {
      {"array.json", "[]"}, {"cut.json", R"({"id":"x","deviceId":)"}, {"latin1.json", "{\"id\":\"\xe9\"}"},
      {"no-created.json", R"({"id":"y","deviceId":"phone-1","files":[]})"}};
  for (const auto& [name, text] : broken) writeFileAtomic(folder / name, text);
  // The content is a valid transfer of a paired phone, so only the .tmp name can keep it from
  // being loaded as a duplicate.
  const std::string leftover = json::serialize(kept.toJson());
  {
    std::ofstream(folder / "interrupted.json.tmp") << leftover;
    std::ofstream(folder / "notes.txt") << "not a transfer";
  }

  // Directory order is unspecified, so the expected order is read from the folder itself, before
  // load deletes files from it. For "interrupted.json.tmp" the stem is "interrupted.json", which
  // matches no id.
  std::vector<std::string> folderOrder;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string stem = entry.path().stem().string();
    if (stem == kept.id || stem == half.id || stem == noDone) folderOrder.push_back(stem);
  }

  // Must exist before load, which writes the message looked for.
  const test::CapturedLog log;
  outbox.load([](const std::string& deviceId) { return deviceId == "phone-1"; });
  EXPECT_NE(log.text().find("cut.json, which is deleted: cut.json is not valid JSON"), std::string::npos) << log.text();
  std::vector<std::string> loaded;
  for (const OutgoingTransfer& t : outbox.all()) loaded.push_back(t.id);
  EXPECT_EQ(loaded, folderOrder);
  EXPECT_TRUE(outbox.byId(half.id)->files[0].done);
  EXPECT_FALSE(outbox.byId(noDone)->files[0].done);

  std::set<std::string> left;
  for (const fs::path& path : transferFiles()) left.insert(path.filename().string());
  // Transfers that were finished, broken or for an unpaired phone lose their files too, while
  // names not ending in .json are left alone.
  EXPECT_EQ(left, (std::set<std::string>{kept.id + ".json", half.id + ".json", noDone + ".json",
                                         "interrupted.json.tmp", "notes.txt"}));
}

TEST_F(OutboxTest, MissingFolderLoadsNothing) {
  outbox.load([](const std::string&) { return true; });
  EXPECT_TRUE(outbox.all().empty());
  // Loading must not create the folder as a side effect.
  EXPECT_FALSE(fs::exists(folder));
}

class OutboxWaitTest : public OutboxTest {
 protected:
  // Starts a wait; the flag turns true when it has ended.
  std::shared_ptr<bool> wait(const std::string& deviceId, std::chrono::steady_clock::duration limit) {
    // Shared between the test and the completion handler, so the flag outlives this call.
    auto ended = std::make_shared<bool>(false);
    boost::asio::co_spawn(io, outbox.waitFor(deviceId, limit), [ended](std::exception_ptr error) {
      EXPECT_FALSE(error) << "a wait never ends with an error";
      *ended = true;
    });
    // Runs the coroutine up to its first suspension, so the wait has begun before the test queues
    // anything.
    io.poll();
    return ended;
  }

  // A member of the derived class is destroyed before those of the base, so waits still suspended
  // go while the outbox they use exists.
  boost::asio::io_context io;
};

TEST_F(OutboxWaitTest, EndsAtTheLimitWhenNothingIsQueued) {
  const auto ended = wait("phone-1", 50ms);
  EXPECT_FALSE(*ended);
  // run_for returns as soon as no work is left, so this takes about 50 ms; the 5 s are just a cap.
  io.run_for(5s);
  EXPECT_TRUE(*ended);
}

TEST_F(OutboxWaitTest, EndsAtOnceWhenSomethingIsQueuedForThatPhone) {
  const auto first = wait("phone-1", 1h);
  const auto second = wait("phone-1", 1h);
  const auto other = wait("phone-2", 1h);
  outbox.add("phone-3", {makeFile("a.txt", "a")});
  io.poll();
  EXPECT_FALSE(*first) << "queued for another phone";
  outbox.add("phone-1", {makeFile("a.txt", "a")});
  // add only wakes the waits; their coroutines finish when the context is polled.
  io.poll();
  EXPECT_TRUE(*first);
  EXPECT_TRUE(*second);
  EXPECT_FALSE(*other);
  outbox.wakeAll();
  io.poll();
  EXPECT_TRUE(*other);
  // The last poll ran out of work and so stopped the context; without a restart run_for would
  // return at once and prove nothing. A leftover one-hour timer would keep it busy for the full 5
  // s, and stopped() would then be false.
  io.restart();
  io.run_for(5s);
  EXPECT_TRUE(io.stopped()) << "no timer of an ended wait is left running";
}

TEST_F(OutboxWaitTest, WakeAllEndsEveryWait) {
  // With limits of an hour, neither wait can end by itself during the test.
  const auto one = wait("phone-1", 1h);
  const auto two = wait("phone-2", 1h);
  outbox.wakeAll();
  io.poll();
  EXPECT_TRUE(*one);
  EXPECT_TRUE(*two);
}

}  // namespace
}  // namespace tolka::core
