/*
 * Runs whole file transfers against a live receiver and checks the answers, the events and what is
 * left on disk. A phone announces its files in a manifest, uploads each from a byte offset and
 * completes it with a SHA-256 digest; until then the bytes wait in a part file under
 * ".tolka-partial", beside a manifest.json that lets the transfer outlive a restart. TransfersTest
 * wraps those requests, and its tests mix in cancels, clean-ups, links and racing requests. The
 * fixtures derived from it change only options, to bring limits on count, memory and time within
 * reach.
 */
#include "core/digest.h"
#include "core/files.h"
#include "core/log.h"
#include "core/receiver/receiver.h"

#include "peer/client.h"
#include "tests/support/file_system.h"
#include "tests/support/eventually.h"
#include "tests/support/phone_requests.h"
#include "tests/support/receiver_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <tuple>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;

using test::pattern;
using test::uploadTarget;

// The cast to unsigned char matters: std::toupper is undefined for negative values, which a plain
// char may hold.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Each request helper opens its own connection, because an error answer closes the one it came on.
// A test can therefore go on after a refusal, and can send requests in parallel from several
// threads.
class TransfersTest : public test::ReceiverFixture {
 protected:
  using File = test::PhoneFile;

  // Without a token the request goes out as the fixture's own phone, which the record on disk
  // names "phone-1". Pass the result of pairPhone() to act as another phone.
  peer::Response manifest(const std::string& transferId, const std::vector<File>& files,
                          const std::string& phoneToken = {}) {
    return connect().request("PUT", test::transferTarget(transferId), auth(phoneToken), test::manifestBody(files));
  }

  peer::Response upload(const std::string& transferId, const std::string& fileId, std::int64_t offset,
                        std::string_view data) {
    return connect().request("PUT", uploadTarget(transferId, fileId, offset), auth(), data);
  }

  peer::Response complete(const std::string& transferId, const std::string& fileId, const std::string& sha) {
    return connect().request("POST", test::completeTarget(transferId, fileId), auth(), test::completeBody(sha));
  }

  // Repeats the receiver's layout on disk, so a change to that layout has to be made here as well.
  fs::path partFile(const std::string& transferId, const std::string& fileId) {
    return saveDir() / ".tolka-partial" / transferId / (fileId + ".part");
  }

  // An upload opens its part file when it starts receiving.
  void waitUntilUploading(const std::string& transferId, const std::string& fileId) {
    ASSERT_TRUE(test::eventually([&] { return fs::exists(partFile(transferId, fileId)); }, std::chrono::seconds(10),
                                 std::chrono::milliseconds(2)));
  }

  // Sent in two pieces, so that the completion hashes the file off the engine thread.
  void uploadInTwoPieces(const std::string& transferId, const std::string& content) {
    // A failed ASSERT leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop the test too.
    ASSERT_EQ(upload(transferId, "f", 0, content.substr(0, 1000)).status, 200);
    ASSERT_EQ(upload(transferId, "f", 1000, content.substr(1000)).status, 200);
  }

  // Stops at a wrong status, since such a body may not be JSON or may lack these keys, and at()
  // would then throw. An empty message leaves the wording unchecked.
  static void expectError(const peer::Response& response, int status, const std::string& error,
                          const std::string& message = {}) {
    EXPECT_EQ(response.status, status) << response.body;
    if (response.status != status) return;
    const auto body = response.json();
    EXPECT_EQ(body.at("error"), error.c_str());
    if (!message.empty()) {
      EXPECT_EQ(body.at("message"), message.c_str());
    }
  }
};

TEST_F(TransfersTest, FilesArriveSavedUnderSafeUniqueNamesWithEvents) {
  // One name that is already taken in the save folder, one with parent folders and a character to
  // strip, and one empty file that is never uploaded.
  const std::vector<File> files = {
      {"a", "photo.jpg", pattern(300 * 1024)}, {"b", "..\\..\\what?.txt", "hello"}, {"c", "empty.bin", ""}};
  fs::create_directories(saveDir());
  writeFileAtomic(saveDir() / "photo.jpg", "already here");

  const peer::Response announced = manifest("transfer-1", files);
  ASSERT_EQ(announced.status, 200) << announced.body;
  EXPECT_EQ(announced.body,
            R"({"files":[{"id":"a","received":0,"done":false},{"id":"b","received":0,"done":false},)"
            R"({"id":"c","received":0,"done":false}]})");
  // The record keeps the names as the phone sent them. Cleaning happens on saving, where
  // "..\\..\\what?.txt" turns into "what.txt".
  EXPECT_EQ(readFile(saveDir() / ".tolka-partial" / "transfer-1" / "manifest.json"),
            R"({"deviceId":"phone-1","files":[{"id":"a","name":"photo.jpg","size":307200},)"
            R"({"id":"b","name":"..\\..\\what?.txt","size":5},{"id":"c","name":"empty.bin","size":0}]})");

  EXPECT_EQ(upload("transfer-1", "a", 0, files[0].content).body, R"({"received":307200})");
  EXPECT_EQ(upload("transfer-1", "b", 0, files[1].content).body, R"({"received":5})");

  // The digest is sent in upper case here and in lower case below; both must match.
  EXPECT_EQ(complete("transfer-1", "a", upper(sha256Hex(files[0].content))).body, R"({"savedAs":"photo (2).jpg"})");
  EXPECT_EQ(complete("transfer-1", "b", sha256Hex(files[1].content)).body, R"({"savedAs":"what.txt"})");
  // No upload came before this: an empty file already holds its 0 of 0 bytes, so it can be
  // completed at once.
  EXPECT_EQ(complete("transfer-1", "c", sha256Hex("")).body, R"({"savedAs":"empty.bin"})");
  EXPECT_EQ(readFile(saveDir() / "photo (2).jpg"), files[0].content);
  EXPECT_EQ(readFile(saveDir() / "what.txt"), "hello");
  EXPECT_EQ(readFile(saveDir() / "empty.bin"), "");
  EXPECT_EQ(readFile(saveDir() / "photo.jpg"), "already here");
  EXPECT_FALSE(fs::exists(partFile("transfer-1", "a")));

  // A phone that missed the answer may ask again. It gets the same name back, and counting the
  // events first shows that nothing was saved or announced twice.
  const auto eventCount = events().size();
  EXPECT_EQ(complete("transfer-1", "a", sha256Hex(files[0].content)).body, R"({"savedAs":"photo (2).jpg"})");
  EXPECT_EQ(events().size(), eventCount) << "a repeated completion raises nothing";

  // The last progress event belongs to the upload of "b", whose index counts from 0. Completing
  // the files afterwards adds no further progress.
  const auto progress = eventsOf<TransferProgress>();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().fileIndex, 1);
  EXPECT_EQ(progress.back().fileCount, 3);
  EXPECT_EQ(progress.back().bytesDone, 5) << "file a is held but not saved yet, so it counts 0";
  EXPECT_EQ(progress.back().totalBytes, 307200 + 5);

  const auto all = events();
  ASSERT_TRUE(std::holds_alternative<TransferFinished>(all.back()));
  // Order matters to a listener: the last file is reported as saved before the transfer is
  // reported as finished.
  ASSERT_TRUE(std::holds_alternative<FileSaved>(all[all.size() - 2]));
  EXPECT_EQ(std::get<TransferFinished>(all.back()).files,
            (std::vector<fs::path>{saveDir() / "photo (2).jpg", saveDir() / "what.txt", saveDir() / "empty.bin"}));
  EXPECT_EQ(eventsOf<FileSaved>().size(), 3u);

  // Sending the same manifest again works as a status query, and it still answers after the
  // transfer has finished.
  EXPECT_EQ(manifest("transfer-1", files).body,
            R"({"files":[{"id":"a","received":307200,"done":true,"savedAs":"photo (2).jpg"},)"
            R"({"id":"b","received":5,"done":true,"savedAs":"what.txt"},)"
            R"({"id":"c","received":0,"done":true,"savedAs":"empty.bin"}]})");
  expectError(upload("transfer-1", "a", 0, "x"), 409, "already_done", "File already saved");
}

TEST_F(TransfersTest, ManifestRules) {
  const std::vector<File> files = {{"a", "a.txt", "aaaa"}, {"b", "b.txt", "bb"}};
  ASSERT_EQ(manifest("transfer-2", files).status, 200);
  expectError(manifest("bad.id", files), 400, "bad_request", "Bad transfer id");
  expectError(manifest("short", files), 400, "bad_request", "Bad transfer id");
  // A known id accepts only the list it was started with. Another order, a missing file and a
  // changed size (2 bytes to 3) all count as different files.
  expectError(manifest("transfer-2", {files[1], files[0]}), 409, "manifest_mismatch",
              "This transfer was started with different files");
  expectError(manifest("transfer-2", {files[0]}), 409, "manifest_mismatch");
  expectError(manifest("transfer-2", {files[0], {"b", "b.txt", "bbb"}}), 409, "manifest_mismatch");
  // The id exists but belongs to another phone, which gets the same answer as for an id nobody has
  // used.
  expectError(manifest("transfer-2", files, pairPhone("phone-9")), 404, "not_found", "No such transfer");
  expectError(manifest("transfer-3", {}), 400, "bad_request", "a transfer needs 1 to 10000 files");
  expectError(manifest("transfer-3", {files[0], files[0]}), 400, "bad_request", "duplicate file ids");

  // Written by hand because a File carries its real content, and no test could hold one of this
  // size.
  const peer::Response huge = connect().request(
      "PUT", "/v1/transfers/transfer-4", auth(),
      R"({"files":[{"id":"a","name":"big","size":4611686018427387904}]})");
  expectError(huge, 507, "insufficient_storage");
  // The number of missing bytes depends on the disk the test runs on, so only the text around it
  // is compared.
  const std::string message(huge.json().at("message").as_string());
  EXPECT_TRUE(message.starts_with("Not enough free space on the computer (")) << message;
  EXPECT_TRUE(message.ends_with(" more bytes needed)")) << message;
  EXPECT_FALSE(fs::exists(saveDir() / ".tolka-partial" / "transfer-4"));
}

TEST_F(TransfersTest, UploadsResumeAppendAndCutBack) {
  const std::string content = pattern(1000);
  ASSERT_EQ(manifest("transfer-5", {{"f", "f.bin", content}}).status, 200);
  EXPECT_EQ(upload("transfer-5", "f", 0, content.substr(0, 100)).body, R"({"received":100})");
  EXPECT_EQ(upload("transfer-5", "f", 100, content.substr(100, 200)).body, R"({"received":300})");
  // An offset below the 300 bytes held cuts the file back first: 250 kept plus 50 new gives 300
  // again, not 350.
  EXPECT_EQ(upload("transfer-5", "f", 250, content.substr(250, 50)).body, R"({"received":300})");
  // Writing from 301 would leave a hole at byte 300. The refusal carries the held size, so the
  // phone knows where to resume.
  const peer::Response ahead = upload("transfer-5", "f", 301, "x");
  expectError(ahead, 409, "offset_mismatch", "Resume from byte 300");
  EXPECT_EQ(ahead.json().at("received"), 300);
  // The offset has to be present and be a whole non-negative number to its last character; "1x" is
  // not read as 1.
  for (const std::string query : {"", "?offset=", "?offset=-1", "?offset=1x", "?offset=1.0"}) {
    expectError(connect().request("PUT", "/v1/transfers/transfer-5/files/f" + query, auth(), "x"), 400,
                "bad_request", "Missing or bad offset");
  }
  // 300 held plus 701 is one byte more than the 1000 announced. The early completion below still
  // finds 300, so nothing of this body was kept.
  expectError(upload("transfer-5", "f", 300, std::string(701, 'x')), 400, "too_much_data",
              "More data than the file size");
  expectError(upload("transfer-5", "nope", 0, "x"), 404, "not_found", "No such transfer or file");
  expectError(upload("transfer-x", "f", 0, "x"), 404, "not_found", "No such transfer or file");
  const peer::Response early = complete("transfer-5", "f", sha256Hex(content));
  expectError(early, 409, "incomplete", "File is not fully received yet");
  EXPECT_EQ(early.json().at("received"), 300);

  // After a restart the transfer is found on disk and the resumed file is hashed at completion.
  restart();
  EXPECT_EQ(manifest("transfer-5", {{"f", "f.bin", content}}).body, R"({"files":[{"id":"f","received":300,"done":false}]})");
  EXPECT_EQ(upload("transfer-5", "f", 300, content.substr(300)).body, R"({"received":1000})");
  EXPECT_EQ(complete("transfer-5", "f", sha256Hex(content)).body, R"({"savedAs":"f.bin"})");
  EXPECT_EQ(readFile(saveDir() / "f.bin"), content);
}

TEST_F(TransfersTest, ChunkThatOverflowsTheSizeIsNotWritten) {
  ASSERT_EQ(manifest("transfer-6", {{"f", "f.bin", pattern(10)}}).status, 200);
  // A chunked body gives no total in advance, so the excess shows only while reading: 6 bytes fit
  // into 10, and 5 more would make 11.
  peer::Connection phone = connect();
  phone.writeRaw("PUT " + uploadTarget("transfer-6", "f", 0) + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                 token() + "\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n123456\r\n");
  serverCaughtUp();  // the first chunk is read alone
  phone.writeRaw("5\r\n78901\r\n0\r\n\r\n");
  expectError(phone.readResponse(), 400, "too_much_data", "More data than the file size");
  // The second chunk is dropped whole, including the four bytes that would still have fitted,
  // while the first one stays and can be resumed from.
  EXPECT_EQ(readFile(partFile("transfer-6", "f")), "123456");
}

TEST_F(TransfersTest, WrongDigestDeletesThePartFile) {
  const std::string content = pattern(500);
  ASSERT_EQ(manifest("transfer-7", {{"f", "f.bin", content}}).status, 200);
  ASSERT_EQ(upload("transfer-7", "f", 0, content).status, 200);
  // A malformed digest is refused without touching the part file. Otherwise the well-formed one
  // further down would meet an incomplete file and get 409 instead of 422.
  expectError(complete("transfer-7", "f", "zz"), 400, "bad_request", "sha256 must be 64 hex characters");
  expectError(complete("transfer-7", "f", std::string(64, 'g')), 400, "bad_request",
              "sha256 must be 64 hex characters");
  expectError(complete("transfer-7", "f", sha256Hex("other")), 422, "checksum_mismatch",
              "File arrived damaged; send it again");
  EXPECT_FALSE(fs::exists(partFile("transfer-7", "f")));
  // Only the bytes are lost: the transfer itself is still known, and the file starts again from 0.
  EXPECT_EQ(manifest("transfer-7", {{"f", "f.bin", content}}).body, R"({"files":[{"id":"f","received":0,"done":false}]})");
}

TEST_F(TransfersTest, NewerUploadAbortsTheRunningOne) {
  const std::string content = pattern(200 * 1024);
  ASSERT_EQ(manifest("transfer-8", {{"f", "f.bin", content}}).status, 200);
  peer::Connection first = connect();
  // Announces all 204800 bytes but sends 1000, so this upload stays open, waiting for the rest,
  // until something ends it.
  first.beginRequest("PUT", uploadTarget("transfer-8", "f", 0), auth(), content.size());
  first.writeBody(content.substr(0, 1000));
  // Read on another thread, so that the first answer can be collected while this thread sends the
  // second upload.
  auto firstAnswer = std::async(std::launch::async, [&] { return first.readResponse(); });
  waitUntilUploading("transfer-8", "f");
  EXPECT_EQ(upload("transfer-8", "f", 0, content).body, R"({"received":204800})");
  const peer::Response aborted = firstAnswer.get();
  EXPECT_EQ(aborted.status, 200);
  // The aborted upload reports what it had taken so far. How much of the 1000 bytes that was
  // depends on timing, so only the upper bound is certain.
  EXPECT_LE(aborted.json().at("received").as_int64(), 1000);
  EXPECT_EQ(complete("transfer-8", "f", sha256Hex(content)).status, 200);
  EXPECT_EQ(readFile(saveDir() / "f.bin"), content);
}

TEST_F(TransfersTest, StalledPhoneHoldsUpNobodyElse) {
  const std::string content = pattern(300 * 1024);
  ASSERT_EQ(manifest("stalled-1", {{"f", "f.bin", content}}).status, 200);
  // This connection stays in scope, with its body unfinished, until the test ends, so everything
  // the second phone does below happens beside a stalled upload.
  peer::Connection stalled = connect();
  stalled.beginRequest("PUT", uploadTarget("stalled-1", "f", 0), auth(), content.size());
  stalled.writeBody(content.substr(0, 1000));

  const std::string other = pairPhone("phone-9");
  ASSERT_EQ(manifest("moving-1", {{"g", "g.bin", content}}, other).status, 200);
  EXPECT_EQ(connect().request("PUT", uploadTarget("moving-1", "g", 0), auth(other), content).status, 200);
  const peer::Response done = connect().request("POST", test::completeTarget("moving-1", "g"), auth(other),
                                                test::completeBody(sha256Hex(content)));
  EXPECT_EQ(done.body, R"({"savedAs":"g.bin"})");
  EXPECT_EQ(readFile(saveDir() / "g.bin"), content);
}

TEST_F(TransfersTest, PhoneCancelRemovesOnlyItsOwnTransfer) {
  ASSERT_EQ(manifest("transfer-9", {{"f", "f.bin", "abc"}}).status, 200);
  ASSERT_EQ(upload("transfer-9", "f", 0, "ab").status, 200);
  const std::string other = pairPhone("phone-9");
  // A delete answers 204 whether the id belongs to another phone, is unknown or is malformed. None
  // of these removes a file or raises an event.
  EXPECT_EQ(connect().request("DELETE", "/v1/transfers/transfer-9", peer::bearer(other)).status, 204);
  EXPECT_TRUE(fs::exists(partFile("transfer-9", "f")));
  EXPECT_EQ(connect().request("DELETE", "/v1/transfers/never-seen", auth()).status, 204);
  EXPECT_EQ(connect().request("DELETE", "/v1/transfers/bad.id", auth()).status, 204);
  EXPECT_TRUE(eventsOf<TransferCancelled>().empty());

  const peer::Response deleted = connect().request("DELETE", "/v1/transfers/transfer-9", auth());
  EXPECT_EQ(deleted.status, 204);
  EXPECT_TRUE(deleted.body.empty());
  EXPECT_FALSE(fs::exists(saveDir() / ".tolka-partial" / "transfer-9"));
  const auto cancelled = eventsOf<TransferCancelled>();
  ASSERT_EQ(cancelled.size(), 1u);
  // Tells a cancel made by the phone from one made on the computer, where the flag is false.
  EXPECT_TRUE(cancelled[0].byPhone);
  EXPECT_EQ(cancelled[0].transferId, "transfer-9");
  // The id is free again.
  EXPECT_EQ(manifest("transfer-9", {{"f", "f.bin", "xyz"}}).body, R"({"files":[{"id":"f","received":0,"done":false}]})");
}

TEST_F(TransfersTest, ComputerCancelStopsTheRunningUploadAndRefusesTheId) {
  const std::string content = pattern(100 * 1024);
  ASSERT_EQ(manifest("transfer-10", {{"f", "f.bin", content}}).status, 200);
  peer::Connection phone = connect();
  phone.beginRequest("PUT", uploadTarget("transfer-10", "f", 0), auth(), content.size());
  phone.writeBody(content.substr(0, 1000));
  auto answer = std::async(std::launch::async, [&] { return phone.readResponse(); });
  // The cancel must hit an upload in progress. The part file shows that the receiver is past the
  // request head and taking the body.
  waitUntilUploading("transfer-10", "f");
  run(receiver().cancelTransfer("transfer-10"));
  expectError(answer.get(), 410, "cancelled", "Cancelled on the computer");
  EXPECT_FALSE(fs::exists(saveDir() / ".tolka-partial" / "transfer-10"));
  const auto cancelled = eventsOf<TransferCancelled>();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_FALSE(cancelled[0].byPhone);

  // Unlike an id the phone deleted itself, one cancelled on the computer stays refused, for a new
  // manifest and a completion alike.
  expectError(manifest("transfer-10", {{"f", "f.bin", content}}), 410, "cancelled");
  expectError(complete("transfer-10", "f", sha256Hex(content)), 410, "cancelled");
  // Deleting is the one request still accepted, so a phone can tidy up on its side without meeting
  // an error.
  EXPECT_EQ(connect().request("DELETE", "/v1/transfers/transfer-10", auth()).status, 204);

  // Cancelling an id before its manifest has arrived blocks it in advance.
  run(receiver().cancelTransfer("never-seen-1"));
  expectError(manifest("never-seen-1", {{"f", "f.bin", content}}), 410, "cancelled");
}

TEST_F(TransfersTest, CancelOfAnUnpairedPhonesTransferRaisesNothing) {
  const std::string other = pairPhone("phone-9");
  ASSERT_EQ(manifest("transfer-11", {{"f", "f.bin", "abc"}}, other).status, 200);
  // Unpairing first is the point: the later cancel still removes the folder but announces nothing,
  // as the transfer's phone is no longer paired.
  run(receiver().unpair("phone-9"));
  run(receiver().cancelTransfer("transfer-11"));
  EXPECT_FALSE(fs::exists(saveDir() / ".tolka-partial" / "transfer-11"));
  EXPECT_TRUE(eventsOf<TransferCancelled>().empty());
}

TEST_F(TransfersTest, CleanUpRemovesOnlyFoldersIdleForMoreThanADay) {
  const fs::path root = saveDir() / ".tolka-partial";
  const auto now = std::chrono::system_clock::now();
  const auto age = [&](const fs::path& path, std::chrono::hours hours) { test::setModifiedTime(path, now - hours); };
  for (const std::string id : {"old-transfer", "young-transfer"}) {
    ASSERT_EQ(manifest(id, {{"f", "f.bin", "abc"}}).status, 200);
  }
  // A folder's age is read from its manifest.json, or from the folder itself where there is none.
  // 25 and 23 hours lie on either side of the one-day bound.
  age(root / "old-transfer" / "manifest.json", std::chrono::hours(25));
  age(root / "young-transfer" / "manifest.json", std::chrono::hours(23));
  fs::create_directories(root / "no-manifest-old");
  age(root / "no-manifest-old", std::chrono::hours(25));
  fs::create_directories(root / "no-manifest-new");
  // Not a folder, so the clean-up leaves it alone although it is 48 hours old.
  writeFileAtomic(root / "plain-file", "x");
  age(root / "plain-file", std::chrono::hours(48));

  run(receiver().cleanUpPartials());
  EXPECT_FALSE(fs::exists(root / "old-transfer"));
  EXPECT_FALSE(fs::exists(root / "no-manifest-old"));
  EXPECT_TRUE(fs::exists(root / "young-transfer"));
  EXPECT_TRUE(fs::exists(root / "no-manifest-new"));
  EXPECT_TRUE(fs::exists(root / "plain-file"));
  // The cleaned transfer is gone from memory too.
  EXPECT_EQ(manifest("old-transfer", {{"g", "g.bin", "x"}}).status, 200);
}

TEST_F(TransfersTest, RunningUploadKeepsItsFolderWhateverItsAge) {
  ASSERT_EQ(manifest("busy-transfer", {{"f", "f.bin", pattern(5000)}}).status, 200);
  peer::Connection phone = connect();
  phone.beginRequest("PUT", uploadTarget("busy-transfer", "f", 0), auth(), 5000);
  phone.writeBody(pattern(5000).substr(0, 10));
  waitUntilUploading("busy-transfer", "f");
  // Set back only once the upload is under way. By its date the folder is due for removal, so the
  // running upload is the only thing that keeps it.
  test::setModifiedTime(saveDir() / ".tolka-partial" / "busy-transfer" / "manifest.json",
                        std::chrono::system_clock::now() - std::chrono::hours(30));
  run(receiver().cleanUpPartials());
  EXPECT_TRUE(fs::exists(saveDir() / ".tolka-partial" / "busy-transfer"));
}

TEST_F(TransfersTest, PlantedPartialFolderLinkIsNeitherFollowedNorUsed) {
  // Someone who can write in the save folder points ".tolka-partial" at the user's documents.
  const fs::path documents = home() / "Documents";
  fs::create_directories(documents / "old-letters");
  writeFileAtomic(documents / "old-letters" / "letter.txt", "dear");
  // 48 hours old and without a manifest, this folder is just what the clean-up would delete if it
  // went through the link.
  test::setModifiedTime(documents / "old-letters", std::chrono::system_clock::now() - std::chrono::hours(48));
  fs::create_directories(saveDir());
  // Creating a link can need rights the test does not have, on Windows for one. The returned
  // reason then skips the test.
  if (const auto why = test::createSymlink(documents, saveDir() / ".tolka-partial", test::LinkTo::folder)) GTEST_SKIP() << *why;

  run(receiver().cleanUpPartials());
  EXPECT_EQ(readFile(documents / "old-letters" / "letter.txt"), "dear");
  expectError(manifest("transfer-20", {{"f", "f.bin", "abc"}}), 500, "internal");
  EXPECT_FALSE(fs::exists(documents / "transfer-20"));
  // Another occasion to complain, after a clean-up and a manifest that met the same link; one
  // event has to cover them all.
  run(receiver().cleanUpPartials());
  // The event may come after the calls above have returned, so it is waited for before the events
  // are counted.
  EXPECT_TRUE(test::eventually([&] { return !eventsOf<PartialFolderRefused>().empty(); }, std::chrono::seconds(5),
                               std::chrono::milliseconds(5)));
  const auto refused = eventsOf<PartialFolderRefused>();
  ASSERT_EQ(refused.size(), 1u) << "said once";
  EXPECT_EQ(refused[0].folder, saveDir() / ".tolka-partial");
  EXPECT_NE(refused[0].message.find("is a link"), std::string::npos) << refused[0].message;
}

TEST_F(TransfersTest, LinksInsideThePartialFolderAreNeverFollowed) {
  const fs::path documents = home() / "Documents";
  fs::create_directories(documents);
  writeFileAtomic(documents / "victim.txt", "precious");
  ASSERT_EQ(manifest("transfer-21", {{"f", "f.bin", "abc"}}).status, 200);
  const fs::path root = saveDir() / ".tolka-partial";
  // The receiver made this folder itself while taking the manifest, and it must have closed it to
  // other users.
  EXPECT_TRUE(test::ownerOnly(root));

  // A part file replaced by a link is not written through.
  if (const auto why = test::createSymlink(documents / "victim.txt", partFile("transfer-21", "f"))) GTEST_SKIP() << *why;
  // Which error comes back is left open. What counts is that the upload fails and the file behind
  // the link keeps its content.
  EXPECT_NE(upload("transfer-21", "f", 0, "abc").status, 200);
  EXPECT_EQ(readFile(documents / "victim.txt"), "precious");

  // A transfer folder that is a link counts as damaged: nothing is read or written there.
  ASSERT_FALSE(test::createSymlink(documents, root / "transfer-22", test::LinkTo::folder));
  expectError(manifest("transfer-22", {{"f", "f.bin", "abc"}}), 400, "bad_request");
  EXPECT_FALSE(fs::exists(documents / "manifest.json"));

  // The clean-up removes links as links.
  run(receiver().cleanUpPartials());
  // symlink_status looks at the link itself; a plain exists() would follow it and find the
  // documents folder. The link was made moments ago, so its removal does not wait for a day to
  // pass.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "transfer-22")));
  EXPECT_EQ(readFile(documents / "victim.txt"), "precious");
}

TEST_F(TransfersTest, RecordThatIsALinkIsNeitherReadThroughNorTouched) {
  // A record of this phone's, planted outside and linked in as a transfer's manifest.
  ASSERT_EQ(manifest("transfer-24", {{"f", "f.bin", "abc"}}).status, 200);
  const fs::path root = saveDir() / ".tolka-partial";
  const fs::path outside = home() / "Documents" / "record.json";
  fs::create_directories(outside.parent_path());
  // A copy of a valid record with the same phone and files. If it were read, the manifest below
  // would match it, so the refusal can come only from its being a link.
  writeFileAtomic(outside, readFile(root / "transfer-24" / "manifest.json"));
  test::setModifiedTime(outside, std::chrono::system_clock::now() - std::chrono::hours(48));
  // Read back from the disk rather than computed, because a file system may round the time it was
  // given.
  const auto stamp = fs::last_write_time(outside);
  const std::string text = readFile(outside);
  fs::create_directories(root / "transfer-25");
  if (const auto why = test::createSymlink(outside, root / "transfer-25" / "manifest.json")) GTEST_SKIP() << *why;

  expectError(manifest("transfer-25", {{"f", "f.bin", "abc"}}), 400, "bad_request");
  EXPECT_EQ(fs::last_write_time(outside), stamp) << "the outside file's time was rewritten";
  EXPECT_EQ(readFile(outside), text);
}

TEST_F(TransfersTest, ServerErrorsAreLoggedWithTheirCause) {
  const test::TempDir logs;
  LogOptions logging;
  logging.folder = logs.path();
  configureLogging(logging);
  // A file where the save folder should be: nothing can be kept.
  fs::create_directories(home());
  writeFileAtomic(saveDir(), "not a folder");
  const peer::Response failed = manifest("transfer-26", {{"f", "f.bin", "abc"}});
  // The log line may be written after the answer has gone out, so let the server finish and then
  // flush before reading. Logging is reset ahead of the first ASSERT, so a failure cannot leave it
  // pointed at this test's folder.
  serverCaughtUp();
  flushLogs();
  configureLogging({});
  ASSERT_EQ(failed.status, 500) << failed.body;
  const std::string message(failed.json().at("message").as_string());
  const std::string log = readFile(logs.path() / "tolka.log");
  EXPECT_NE(log.find("500 internal"), std::string::npos) << log;
  // The log has to carry the same text the phone was given, so that a report from a phone can be
  // matched to its entry.
  EXPECT_NE(log.find(message), std::string::npos) << log;
}

TEST_F(TransfersTest, LongNonLatinNamesAreSavedUnderNamesThatFit) {
  std::string cjk, emoji;
  // 150 characters of 3 bytes make 450 bytes, and the 99 of 4 bytes below make 396. Both exceed
  // the 255 bytes many file systems allow for a name, though they are far shorter when counted in
  // characters.
  for (int i = 0; i < 150; ++i) cjk += "\xE5\x86\x99";
  for (int i = 0; i < 99; ++i) emoji += "\xF0\x9F\x98\x80";
  const std::vector<File> files = {{"a", cjk + ".jpg", "one"}, {"b", cjk + ".jpg", "two"}, {"c", emoji, "three"}};
  ASSERT_EQ(manifest("transfer-25", files).status, 200);
  std::vector<std::string> names;
  for (const File& f : files) {
    ASSERT_EQ(upload("transfer-25", f.id, 0, f.content).status, 200);
    const peer::Response done = complete("transfer-25", f.id, sha256Hex(f.content));
    ASSERT_EQ(done.status, 200) << done.body;
    names.emplace_back(done.json().at("savedAs").as_string());
    // The answer is UTF-8, while a path built from a plain string uses the platform's own
    // encoding, so the name has to be converted.
    EXPECT_EQ(readFile(saveDir() / pathFromUtf8(names.back())), f.content);
  }
  EXPECT_TRUE(names[0].ends_with(".jpg"));
  // The two long names are equal and so collide once shortened. The number goes in before the
  // extension, and room for both has to be found within the 255 bytes.
  EXPECT_TRUE(names[1].ends_with(" (2).jpg"));
  EXPECT_LE(names[1].size(), 255u);
}

TEST_F(TransfersTest, SizesWhoseSumOverflowsAreRefusedAsTooBig) {
  // Four files of 2^62 bytes sum to 0 in a signed 64-bit total.
  std::string body = R"({"files":[)";
  for (int i = 0; i < 4; ++i) body += std::string(i ? "," : "") + R"({"id":"f)" + std::to_string(i) + R"(","name":"x","size":4611686018427387904})";
  body += "]}";
  // A total of 0 would look like a transfer that needs no space, so 507 shows that the wrapped sum
  // is not what gets compared.
  expectError(connect().request("PUT", "/v1/transfers/transfer-26", auth(), body), 507, "insufficient_storage");
  EXPECT_FALSE(fs::exists(saveDir() / ".tolka-partial" / "transfer-26"));
}

TEST_F(TransfersTest, MoveInterruptedByACrashIsRecognisedOnce) {
  const std::vector<File> files = {{"a", "a.bin", "alpha"}, {"b", "b.bin", "beta"}};
  ASSERT_EQ(manifest("transfer-27", files).status, 200);
  for (const File& f : files) ASSERT_EQ(upload("transfer-27", f.id, 0, f.content).status, 200);
  // Stopped before its files are edited, so that the receiver can neither overwrite them nor
  // answer from memory.
  run(receiver().stop());
  // As a crash leaves it: "a" recorded as being saved and moved, "b" recorded but not moved.
  const fs::path dir = saveDir() / ".tolka-partial" / "transfer-27";
  // "saving" holds the name chosen before a move starts. It is what lets a restarted receiver tell
  // whether that move took place.
  writeFileAtomic(dir / "manifest.json",
                  R"({"deviceId":"phone-1","files":[{"id":"a","name":"a.bin","size":5,"saving":"a.bin"},)"
                  R"({"id":"b","name":"b.bin","size":4,"saving":"b.bin"}]})");
  fs::rename(dir / "a.part", saveDir() / "a.bin");
  restart();

  // "a" has no part file left and its target exists, so it counts as saved. The part file of "b"
  // is still there, so it is held in full but not done.
  EXPECT_EQ(manifest("transfer-27", files).body,
            R"({"files":[{"id":"a","received":5,"done":true,"savedAs":"a.bin"},{"id":"b","received":4,"done":false}]})");
  EXPECT_EQ(complete("transfer-27", "b", sha256Hex("beta")).body, R"({"savedAs":"b.bin"})");
  EXPECT_EQ(readFile(saveDir() / "a.bin"), "alpha");
  EXPECT_EQ(readFile(saveDir() / "b.bin"), "beta");
  // Saving "a" a second time would have found its name taken and produced this file.
  EXPECT_FALSE(fs::exists(saveDir() / "a (2).bin"));
  // With both files settled, "saving" has given way to "savedAs" in the record.
  EXPECT_EQ(readFile(dir / "manifest.json"),
            R"({"deviceId":"phone-1","files":[{"id":"a","name":"a.bin","size":5,"savedAs":"a.bin"},)"
            R"({"id":"b","name":"b.bin","size":4,"savedAs":"b.bin"}]})");
}

TEST_F(TransfersTest, CancelWhileTheManifestArrivesWins) {
  const std::string body = test::manifestBody({{"f", "f.bin", "abc"}});
  peer::Connection phone = connect();
  phone.beginRequest("PUT", test::transferTarget("transfer-23"), auth(), body.size());
  // Ten bytes leave the manifest incomplete, so the receiver has accepted the request but cannot
  // act on it yet.
  phone.writeBody(body.substr(0, 10));
  // A whole request on another connection: by its answer the head above has been read.
  ASSERT_EQ(connect().request("GET", "/v1/info").status, 200);
  run(receiver().cancelTransfer("transfer-23"));
  // The cancel fell between the head and the end of the body. A check made only when the head
  // arrived would miss it and start the transfer.
  phone.writeBody(body.substr(10));
  expectError(phone.readResponse(), 410, "cancelled", "Cancelled on the computer");
  EXPECT_FALSE(fs::exists(saveDir() / ".tolka-partial" / "transfer-23"));
}

// The races below are a check, then a wait, then the update the check guards. Which order the
// engine takes varies from run to run; every order must end in one of the sound outcomes.

TEST_F(TransfersTest, UploadRacingACompletionLeavesOneFileAndNoPartFile) {
  // 16 MiB take a while to hash, which gives the resent upload a chance to arrive while the
  // completion is still at work.
  const std::string content = pattern(16 * 1024 * 1024);
  const std::string sha = sha256Hex(content);
  for (int round = 0; round < 3; ++round) {
    const std::string id = "race-upload-" + std::to_string(round);
    const std::string name = "race-" + std::to_string(round) + ".bin";
    ASSERT_EQ(manifest(id, {{"f", name, content}}).status, 200);
    ASSERT_NO_FATAL_FAILURE(uploadInTwoPieces(id, content));
    auto completing = std::async(std::launch::async, [&] { return complete(id, "f", sha); });
    // The phone, not having heard back, sends the whole file again.
    const peer::Response resent = upload(id, "f", 0, content);
    const peer::Response completed = completing.get();
    // Either the resend went through, or the file had already been saved and takes no more bytes.
    EXPECT_TRUE(resent.status == 200 || (resent.status == 409 && resent.json().at("error") == "already_done"))
        << resent.body;
    // Either the file was saved, or the resend had cut it back, so that it was no longer whole
    // when the completion looked.
    EXPECT_TRUE(completed.status == 200 || (completed.status == 409 && completed.json().at("error") == "incomplete"))
        << completed.body;
    // Whatever was cut short, the phone resumes from what the computer holds and completes.
    peer::Response last = complete(id, "f", sha);
    if (last.status == 409) {
      // How much is held depends on where the race stopped. The refusal gives the number, and the
      // upload continues from exactly there.
      const std::int64_t held = last.json().at("received").as_int64();
      ASSERT_EQ(upload(id, "f", held, std::string_view(content).substr(static_cast<std::size_t>(held))).status, 200);
      last = complete(id, "f", sha);
    }
    EXPECT_EQ(last.body, "{\"savedAs\":\"" + name + "\"}");
    EXPECT_EQ(readFile(saveDir() / name), content);
    EXPECT_FALSE(fs::exists(partFile(id, "f")));
  }
  // Three rounds, one save each: neither the repeated completion nor the resend may save a file
  // again.
  EXPECT_EQ(eventsOf<FileSaved>().size(), 3u);
  EXPECT_FALSE(fs::exists(saveDir() / "race-0 (2).bin"));
}

TEST_F(TransfersTest, CompletionsArrivingTogetherSaveEachFileOnceUnderItsOwnName) {
  // Eight files of one name, each completed twice at the same moment (a phone that retried):
  // resumed uploads, so that every completion hashes before it saves and both of a pair wait
  // together.
  std::vector<File> files;
  // Sizes run from 2000 to 2007, so content read back under a wrong name would be noticed.
  for (int i = 0; i < 8; ++i) files.push_back({"f" + std::to_string(i), "same.jpg", pattern(2000 + i)});
  ASSERT_EQ(manifest("together", files).status, 200);
  for (const File& file : files) {
    ASSERT_EQ(upload("together", file.id, 0, file.content.substr(0, 1000)).status, 200);
    ASSERT_EQ(upload("together", file.id, 1000, file.content.substr(1000)).status, 200);
  }
  std::vector<std::future<peer::Response>> completing;
  // The outer loop runs over all files before repeating, so the requests at i and i + 8 are for
  // the same file. The modulo below relies on that.
  for (int twice = 0; twice < 2; ++twice) {
    for (const File& file : files) {
      completing.push_back(std::async(std::launch::async, [this, file] {
        return complete("together", file.id, sha256Hex(file.content));
      }));
    }
  }
  std::set<std::string> names;
  for (std::size_t i = 0; i < completing.size(); ++i) {
    const peer::Response done = completing[i].get();
    ASSERT_EQ(done.status, 200) << done.body;
    const std::string name(done.json().at("savedAs").as_string());
    EXPECT_EQ(readFile(saveDir() / name), files[i % files.size()].content) << name;
    names.insert(name);
  }
  // Sixteen answers give eight names: both completions of a file must report the same one, and no
  // two files may share one.
  EXPECT_EQ(names.size(), files.size());
  std::size_t saved = 0;
  // Counts only files directly in the save folder; ".tolka-partial" is a folder and adds 0.
  for (const fs::directory_entry& entry : fs::directory_iterator(saveDir())) saved += entry.is_regular_file();
  EXPECT_EQ(saved, files.size());
  EXPECT_EQ(eventsOf<FileSaved>().size(), files.size());
  // The last files were saved in one group: the transfer is still reported finished once.
  EXPECT_EQ(eventsOf<TransferFinished>().size(), 1u);
}

TEST_F(TransfersTest, FilesQueuedOnOneConnectionAreAnsweredInOrderUntilARefusal) {
  // A phone keeps several files on their way over one connection, each upload with its
  // completion right behind it, and reads the answers later. The third file's digest is wrong.
  std::vector<File> files;
  for (int i = 0; i < 5; ++i) {
    const std::string id = "q" + std::to_string(i);
    files.push_back({id, id + ".bin", pattern(3000 + 1000 * static_cast<std::size_t>(i))});
  }
  ASSERT_EQ(manifest("queued-together", files).status, 200);
  peer::Connection phone = connect();
  for (const File& file : files) {
    phone.queueRequest("PUT", uploadTarget("queued-together", file.id, 0), auth(), file.content);
    // The digest for "q2" is well formed but belongs to other bytes, so it passes the format check
    // and fails on the comparison.
    const std::string digest = sha256Hex(file.id == "q2" ? std::string("other bytes") : file.content);
    phone.queueRequest("POST", test::completeTarget("queued-together", file.id), auth(), test::completeBody(digest));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(phone.readResponse().body, R"({"received":)" + std::to_string(files[i].content.size()) + "}");
    // For "q2" only the upload's answer is read here. The refusal of its completion comes next and
    // is checked after the loop, as the sixth of ten queued requests.
    if (i == 2) break;
    EXPECT_EQ(phone.readResponse().body, R"({"savedAs":")" + files[i].name + R"("})");
  }
  const peer::Response refused = phone.readResponse();
  expectError(refused, 422, "checksum_mismatch");
  // Closing is what discards the four requests still queued, so the phone must learn of it from
  // the refusal.
  EXPECT_FALSE(refused.keepAlive);
  EXPECT_TRUE(phone.waitClosedByServer(std::chrono::seconds(10)));
  // Nothing queued behind the refusal was handled.
  EXPECT_EQ(manifest("queued-together", files).body,
            R"({"files":[{"id":"q0","received":3000,"done":true,"savedAs":"q0.bin"},)"
            R"({"id":"q1","received":4000,"done":true,"savedAs":"q1.bin"},)"
            R"({"id":"q2","received":0,"done":false},{"id":"q3","received":0,"done":false},)"
            R"({"id":"q4","received":0,"done":false}]})");
  // Only "q0" and "q1" were saved: "q2" lost its part file to the wrong digest, and "q3" and "q4"
  // never got their turn.
  EXPECT_EQ(eventsOf<FileSaved>().size(), 2u);
}

TEST_F(TransfersTest, CleanUpRacingResumedUploadsKeepsEveryTransferItLetsContinue) {
  const std::string content = pattern(256 * 1024);
  const fs::path root = saveDir() / ".tolka-partial";
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    ids.push_back("stale-transfer-" + std::to_string(i));
    ASSERT_EQ(manifest(ids.back(), {{"f", ids.back() + ".bin", content}}).status, 200);
    ASSERT_EQ(upload(ids.back(), "f", 0, content.substr(0, 1000)).status, 200);
    // Done after the upload, so that each transfer looks 30 hours old and is due for removal when
    // the clean-up starts.
    test::setModifiedTime(root / ids.back() / "manifest.json", std::chrono::system_clock::now() - std::chrono::hours(30));
  }
  // Every phone comes back at the moment the clean-up runs.
  std::vector<std::future<peer::Response>> resumes;
  for (const std::string& id : ids) {
    resumes.push_back(std::async(std::launch::async, [&, id] { return upload(id, "f", 1000, content.substr(1000)); }));
  }
  run(receiver().cleanUpPartials());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const peer::Response resumed = resumes[i].get();
    // Both outcomes are allowed for each transfer, but not a mixture: an upload that was accepted
    // must not lose its folder afterwards.
    if (resumed.status == 200) {
      // It resumed before the clean-up came to it, so the clean-up let it be: it completes whole.
      EXPECT_EQ(complete(ids[i], "f", sha256Hex(content)).status, 200) << ids[i];
      EXPECT_EQ(readFile(saveDir() / (ids[i] + ".bin")), content) << ids[i];
    } else {
      // Removed first: the phone is told so and nothing of the transfer is left behind.
      expectError(resumed, 404, "not_found");
      EXPECT_FALSE(fs::exists(root / ids[i])) << ids[i];
    }
  }
  run(receiver().cleanUpPartials());  // deletes what the first pass only moved aside
  // A name that is not one of the transfer ids, such as that of a folder moved aside for deletion,
  // counts as left behind.
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), entry.path().filename().string()) != ids.end())
        << "left behind: " << entry.path();
  }
}

TEST_F(TransfersTest, SaveFolderChangeDuringACompletionSavesNothingInEitherFolderByHalves) {
  // Large enough that the digest is probably still being computed when the save folder changes.
  const std::string content = pattern(32 * 1024 * 1024);
  ASSERT_EQ(manifest("moving-folder", {{"f", "big.bin", content}}).status, 200);
  ASSERT_NO_FATAL_FAILURE(uploadInTwoPieces("moving-folder", content));
  const fs::path oldDir = saveDir();
  const fs::path newDir = home() / "Elsewhere";
  auto completing = std::async(std::launch::async, [&] { return complete("moving-folder", "f", sha256Hex(content)); });
  // By the answer to a whole request on another connection, the completion has been read.
  ASSERT_EQ(connect().request("GET", "/v1/info").status, 200);
  run(receiver().setSaveDir(newDir));
  const peer::Response completed = completing.get();
  // Holds in either order: the bytes arrived for the old folder, so the file must not appear in
  // the new one.
  EXPECT_FALSE(fs::exists(newDir / "big.bin"));
  if (completed.status == 200) {
    EXPECT_EQ(readFile(oldDir / "big.bin"), content);
  } else {
    // The transfer belongs to the old folder: the phone is told it is gone, and what arrived
    // stays where it was, whole.
    expectError(completed, 404, "not_found");
    EXPECT_FALSE(fs::exists(oldDir / "big.bin"));
    EXPECT_EQ(readFile(oldDir / ".tolka-partial" / "moving-folder" / "f.part"), content);
  }
  // An event is raised only if the phone was also told that its file was saved.
  EXPECT_EQ(eventsOf<FileSaved>().size(), completed.status == 200 ? 1u : 0u);
}

// Allows each phone three unfinished transfers but keeps only two in memory, so a phone within its
// allowance already forces some to be read back from disk.
class FloodTest : public TransfersTest {
 protected:
  ReceiverOptions options() const override {
    ReceiverOptions o = TransfersTest::options();
    o.maxUnfinishedPerPhone = 3;
    o.cachedTransfers = 2;
    return o;
  }
};

TEST_F(FloodTest, UnfinishedTransfersPerPhoneAreBoundedAndOldOnesReadBack) {
  const std::vector<File> files = {{"f", "f.bin", "content"}};
  for (const std::string id : {"flood-01", "flood-02", "flood-03"}) ASSERT_EQ(manifest(id, files).status, 200);
  // Refused before a folder is made, so turned-away manifests leave nothing on disk.
  expectError(manifest("flood-04", files), 429, "too_many_transfers");
  EXPECT_FALSE(fs::exists(saveDir() / ".tolka-partial" / "flood-04"));
  EXPECT_EQ(manifest("flood-01", files).status, 200) << "a transfer it holds may be resumed";
  EXPECT_EQ(manifest("other-10", files, pairPhone("phone-9")).status, 200) << "other phones are not held back";

  // flood-2 has left memory by now and is read back from its folder when used.
  ASSERT_EQ(upload("flood-02", "f", 0, "content").status, 200);
  EXPECT_EQ(complete("flood-02", "f", sha256Hex("content")).body, R"({"savedAs":"f.bin"})");
  EXPECT_EQ(manifest("flood-04", files).status, 200) << "a finished transfer frees its place";
  // "flood-01", "flood-03" and "flood-04" are unfinished now, which is three again. Deleting
  // "flood-03" below makes room for "flood-05".
  expectError(manifest("flood-05", files), 429, "too_many_transfers");
  EXPECT_EQ(connect().request("DELETE", test::transferTarget("flood-03"), auth()).status, 204);
  EXPECT_EQ(manifest("flood-05", files).status, 200) << "so does a cancelled one";

  // A finished transfer no longer counts against the bound but is still known, so a repeated
  // manifest is not taken for a new one.
  EXPECT_EQ(manifest("flood-02", files).body, R"({"files":[{"id":"f","received":7,"done":true,"savedAs":"f.bin"}]})");
  EXPECT_EQ(eventsOf<FileSaved>().size(), 1u);
}

// Bounds memory by the number of files rather than transfers: two transfers of two files make 4,
// one over the limit of 3, so the earlier one has to leave.
class CachedFilesTest : public TransfersTest {
 protected:
  ReceiverOptions options() const override {
    ReceiverOptions o = TransfersTest::options();
    o.cachedFiles = 3;
    return o;
  }
};

TEST_F(CachedFilesTest, TransfersBeyondTheBoundOnFilesAreReadBackFromTheirFolders) {
  const std::vector<File> first = {{"a", "a.bin", "aa"}, {"b", "b.bin", "bb"}};
  const std::vector<File> second = {{"c", "c.bin", "cc"}, {"d", "d.bin", "dd"}};
  ASSERT_EQ(manifest("held-001", first).status, 200);
  ASSERT_EQ(manifest("held-002", second).status, 200);
  // Renamed behind the service's back: only a transfer read back from its folder sees it.
  for (const auto& [id, from, to] :
       {std::tuple{"held-001", "a.bin", "z.bin"}, std::tuple{"held-002", "c.bin", "y.bin"}}) {
    const fs::path file = saveDir() / ".tolka-partial" / id / "manifest.json";
    std::string text = readFile(file);
    // Only the name changes. The record stays valid, and its one difference from the phone's list
    // shows whether memory or disk was consulted.
    text.replace(text.find(from), std::string_view(from).size(), to);
    writeFileAtomic(file, text);
  }
  // The memory still says "c.bin", which matches the request. Read from disk it would say "y.bin"
  // and be refused like the one below.
  EXPECT_EQ(manifest("held-002", second).status, 200) << "the latest transfer stays in memory";
  expectError(manifest("held-001", first), 409, "manifest_mismatch");
  EXPECT_EQ(upload("held-001", "a", 0, "aa").status, 200) << "read back, it takes uploads";
  // Saved under the name written into the record by hand, which confirms that the transfer now
  // works from its folder.
  EXPECT_EQ(complete("held-001", "a", sha256Hex("aa")).body, R"({"savedAs":"z.bin"})");
}

// A body silent for 300 ms ends its upload, and an interval of one hour holds back periodic
// progress. What remains are the events sent regardless of the interval: at a start, a cut-off and
// the end of a file.
class SlowTransfersTest : public TransfersTest {
 protected:
  ReceiverOptions options() const override {
    ReceiverOptions o = TransfersTest::options();
    o.limits.bodyIdle = std::chrono::milliseconds(300);
    o.progressInterval = std::chrono::hours(1);
    return o;
  }
};

TEST_F(SlowTransfersTest, SilentUploadEndsWithWhatArrivedAndProgressIsThrottled) {
  const std::string content = pattern(2 * 1024 * 1024);
  ASSERT_EQ(manifest("transfer-12", {{"f", "f.bin", content}}).status, 200);
  peer::Connection phone = connect();
  phone.beginRequest("PUT", uploadTarget("transfer-12", "f", 0), auth(), content.size());
  phone.writeBody(content.substr(0, 1000));
  // Nothing more is sent, so this returns when the idle limit ends the upload. The phone gets a
  // count to resume from rather than an error.
  const peer::Response stalled = phone.readResponse();
  EXPECT_EQ(stalled.body, R"({"received":1000})");
  const auto started = eventsOf<TransferProgress>();
  ASSERT_EQ(started.size(), 2u) << "one event when the upload starts, one when it was cut off, none between";
  EXPECT_EQ(started[0].bytesDone, 0);
  EXPECT_FALSE(started[0].interrupted);
  EXPECT_TRUE(started[1].interrupted);
  EXPECT_EQ(started[1].fileBytes, 1000);
  EXPECT_EQ(started[1].fileName, "f.bin");

  EXPECT_EQ(upload("transfer-12", "f", 1000, content.substr(1000)).body, R"({"received":2097152})");
  const auto progress = eventsOf<TransferProgress>();
  // Two events from the cut-off upload and two from the resumed one, so indexes 2 and 3 below
  // belong to the second.
  ASSERT_EQ(progress.size(), 4u) << "the start of each upload and the end of the file, inside one interval";
  EXPECT_EQ(progress[2].bytesDone, 1000) << "a resumed upload starts where it left off";
  // The 1000 bytes held plus the 2096152 sent now make the full 2 MiB, 2097152 bytes.
  EXPECT_EQ(progress[3].bytesDone, 2097152);
  EXPECT_FALSE(progress[3].interrupted);
}

}  // namespace
}  // namespace tolka::core
