#include "core/digest.h"
#include "core/files.h"
#include "core/receiver.h"

#include "peer/client.h"
#include "tests/support/phone_requests.h"
#include "tests/support/receiver_fixture.h"

#include <gtest/gtest.h>

#include <future>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;

using test::pattern;
using test::uploadTarget;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class TransfersTest : public test::ReceiverFixture {
 protected:
  using File = test::PhoneFile;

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

  fs::path partFile(const std::string& transferId, const std::string& fileId) {
    return saveDir() / ".tolka-partial" / transferId / (fileId + ".part");
  }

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
  const std::vector<File> files = {
      {"a", "photo.jpg", pattern(300 * 1024)}, {"b", "..\\..\\what?.txt", "hello"}, {"c", "empty.bin", ""}};
  fs::create_directories(saveDir());
  writeFileAtomic(saveDir() / "photo.jpg", "already here");

  const peer::Response announced = manifest("transfer-1", files);
  ASSERT_EQ(announced.status, 200) << announced.body;
  EXPECT_EQ(announced.body,
            R"({"files":[{"id":"a","received":0,"done":false},{"id":"b","received":0,"done":false},)"
            R"({"id":"c","received":0,"done":false}]})");
  EXPECT_EQ(readFile(saveDir() / ".tolka-partial" / "transfer-1" / "manifest.json"),
            R"({"deviceId":"phone-1","files":[{"id":"a","name":"photo.jpg","size":307200},)"
            R"({"id":"b","name":"..\\..\\what?.txt","size":5},{"id":"c","name":"empty.bin","size":0}]})");

  EXPECT_EQ(upload("transfer-1", "a", 0, files[0].content).body, R"({"received":307200})");
  EXPECT_EQ(upload("transfer-1", "b", 0, files[1].content).body, R"({"received":5})");

  EXPECT_EQ(complete("transfer-1", "a", upper(sha256Hex(files[0].content))).body, R"({"savedAs":"photo (2).jpg"})");
  EXPECT_EQ(complete("transfer-1", "b", sha256Hex(files[1].content)).body, R"({"savedAs":"what.txt"})");
  EXPECT_EQ(complete("transfer-1", "c", sha256Hex("")).body, R"({"savedAs":"empty.bin"})");
  EXPECT_EQ(readFile(saveDir() / "photo (2).jpg"), files[0].content);
  EXPECT_EQ(readFile(saveDir() / "what.txt"), "hello");
  EXPECT_EQ(readFile(saveDir() / "empty.bin"), "");
  EXPECT_EQ(readFile(saveDir() / "photo.jpg"), "already here");
  EXPECT_FALSE(fs::exists(partFile("transfer-1", "a")));

  const auto eventCount = events().size();
  EXPECT_EQ(complete("transfer-1", "a", sha256Hex(files[0].content)).body, R"({"savedAs":"photo (2).jpg"})");
  EXPECT_EQ(events().size(), eventCount) << "a repeated completion raises nothing";

  const auto progress = eventsOf<TransferProgress>();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().fileIndex, 1);
  EXPECT_EQ(progress.back().fileCount, 3);
  EXPECT_EQ(progress.back().bytesDone, 5) << "file a is held but not saved yet, so it counts 0";
  EXPECT_EQ(progress.back().totalBytes, 307200 + 5);

  const auto all = events();
  ASSERT_TRUE(std::holds_alternative<TransferFinished>(all.back()));
  ASSERT_TRUE(std::holds_alternative<FileSaved>(all[all.size() - 2]));
  EXPECT_EQ(std::get<TransferFinished>(all.back()).files,
            (std::vector<fs::path>{saveDir() / "photo (2).jpg", saveDir() / "what.txt", saveDir() / "empty.bin"}));
  EXPECT_EQ(eventsOf<FileSaved>().size(), 3u);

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
  expectError(manifest("transfer-2", {files[1], files[0]}), 409, "manifest_mismatch",
              "This transfer was started with different files");
  expectError(manifest("transfer-2", {files[0]}), 409, "manifest_mismatch");
  expectError(manifest("transfer-2", {files[0], {"b", "b.txt", "bbb"}}), 409, "manifest_mismatch");
  expectError(manifest("transfer-2", files, pairPhone("phone-9")), 404, "not_found", "No such transfer");
  expectError(manifest("transfer-3", {}), 400, "bad_request", "a transfer needs 1 to 10000 files");
  expectError(manifest("transfer-3", {files[0], files[0]}), 400, "bad_request", "duplicate file ids");

  const peer::Response huge = connect().request(
      "PUT", "/v1/transfers/transfer-4", auth(),
      R"({"files":[{"id":"a","name":"big","size":4611686018427387904}]})");
  expectError(huge, 507, "insufficient_storage");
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
  EXPECT_EQ(upload("transfer-5", "f", 250, content.substr(250, 50)).body, R"({"received":300})");
  const peer::Response ahead = upload("transfer-5", "f", 301, "x");
  expectError(ahead, 409, "offset_mismatch", "Resume from byte 300");
  EXPECT_EQ(ahead.json().at("received"), 300);
  for (const std::string query : {"", "?offset=", "?offset=-1", "?offset=1x", "?offset=1.0"}) {
    expectError(connect().request("PUT", "/v1/transfers/transfer-5/files/f" + query, auth(), "x"), 400,
                "bad_request", "Missing or bad offset");
  }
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
  peer::Connection phone = connect();
  phone.writeRaw("PUT " + uploadTarget("transfer-6", "f", 0) + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                 token() + "\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n123456\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the first chunk be written alone
  phone.writeRaw("5\r\n78901\r\n0\r\n\r\n");
  expectError(phone.readResponse(), 400, "too_much_data", "More data than the file size");
  EXPECT_EQ(readFile(partFile("transfer-6", "f")), "123456");
}

TEST_F(TransfersTest, WrongDigestDeletesThePartFile) {
  const std::string content = pattern(500);
  ASSERT_EQ(manifest("transfer-7", {{"f", "f.bin", content}}).status, 200);
  ASSERT_EQ(upload("transfer-7", "f", 0, content).status, 200);
  expectError(complete("transfer-7", "f", "zz"), 400, "bad_request", "sha256 must be 64 hex characters");
  expectError(complete("transfer-7", "f", std::string(64, 'g')), 400, "bad_request",
              "sha256 must be 64 hex characters");
  expectError(complete("transfer-7", "f", sha256Hex("other")), 422, "checksum_mismatch",
              "File arrived damaged; send it again");
  EXPECT_FALSE(fs::exists(partFile("transfer-7", "f")));
  EXPECT_EQ(manifest("transfer-7", {{"f", "f.bin", content}}).body, R"({"files":[{"id":"f","received":0,"done":false}]})");
}

TEST_F(TransfersTest, NewerUploadAbortsTheRunningOne) {
  const std::string content = pattern(200 * 1024);
  ASSERT_EQ(manifest("transfer-8", {{"f", "f.bin", content}}).status, 200);
  peer::Connection first = connect();
  first.beginRequest("PUT", uploadTarget("transfer-8", "f", 0), auth(), content.size());
  first.writeBody(content.substr(0, 1000));
  auto firstAnswer = std::async(std::launch::async, [&] { return first.readResponse(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(upload("transfer-8", "f", 0, content).body, R"({"received":204800})");
  const peer::Response aborted = firstAnswer.get();
  EXPECT_EQ(aborted.status, 200);
  EXPECT_LE(aborted.json().at("received").as_int64(), 1000);
  EXPECT_EQ(complete("transfer-8", "f", sha256Hex(content)).status, 200);
  EXPECT_EQ(readFile(saveDir() / "f.bin"), content);
}

TEST_F(TransfersTest, StalledPhoneHoldsUpNobodyElse) {
  const std::string content = pattern(300 * 1024);
  ASSERT_EQ(manifest("stalled-1", {{"f", "f.bin", content}}).status, 200);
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
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  run(receiver().cancelTransfer("transfer-10"));
  expectError(answer.get(), 410, "cancelled", "Cancelled on the computer");
  EXPECT_FALSE(fs::exists(saveDir() / ".tolka-partial" / "transfer-10"));
  const auto cancelled = eventsOf<TransferCancelled>();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_FALSE(cancelled[0].byPhone);

  expectError(manifest("transfer-10", {{"f", "f.bin", content}}), 410, "cancelled");
  expectError(complete("transfer-10", "f", sha256Hex(content)), 410, "cancelled");
  EXPECT_EQ(connect().request("DELETE", "/v1/transfers/transfer-10", auth()).status, 204);

  run(receiver().cancelTransfer("never-seen-1"));
  expectError(manifest("never-seen-1", {{"f", "f.bin", content}}), 410, "cancelled");
}

TEST_F(TransfersTest, CancelOfAnUnpairedPhonesTransferRaisesNothing) {
  const std::string other = pairPhone("phone-9");
  ASSERT_EQ(manifest("transfer-11", {{"f", "f.bin", "abc"}}, other).status, 200);
  run(receiver().unpair("phone-9"));
  run(receiver().cancelTransfer("transfer-11"));
  EXPECT_FALSE(fs::exists(saveDir() / ".tolka-partial" / "transfer-11"));
  EXPECT_TRUE(eventsOf<TransferCancelled>().empty());
}

TEST_F(TransfersTest, CleanUpRemovesOnlyFoldersIdleForMoreThanADay) {
  const fs::path root = saveDir() / ".tolka-partial";
  const auto now = fs::file_time_type::clock::now();
  const auto age = [&](const fs::path& path, std::chrono::hours hours) { fs::last_write_time(path, now - hours); };
  for (const std::string id : {"old-transfer", "young-transfer"}) {
    ASSERT_EQ(manifest(id, {{"f", "f.bin", "abc"}}).status, 200);
  }
  age(root / "old-transfer" / "manifest.json", std::chrono::hours(25));
  age(root / "young-transfer" / "manifest.json", std::chrono::hours(23));
  fs::create_directories(root / "no-manifest-old");
  age(root / "no-manifest-old", std::chrono::hours(25));
  fs::create_directories(root / "no-manifest-new");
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
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  fs::last_write_time(saveDir() / ".tolka-partial" / "busy-transfer" / "manifest.json",
                      fs::file_time_type::clock::now() - std::chrono::hours(30));
  run(receiver().cleanUpPartials());
  EXPECT_TRUE(fs::exists(saveDir() / ".tolka-partial" / "busy-transfer"));
}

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
  const peer::Response stalled = phone.readResponse();
  EXPECT_EQ(stalled.body, R"({"received":1000})");
  const auto started = eventsOf<TransferProgress>();
  ASSERT_EQ(started.size(), 1u) << "one event when the upload starts, none more before the interval";
  EXPECT_EQ(started[0].bytesDone, 0);

  EXPECT_EQ(upload("transfer-12", "f", 1000, content.substr(1000)).body, R"({"received":2097152})");
  const auto progress = eventsOf<TransferProgress>();
  ASSERT_EQ(progress.size(), 3u) << "the start of each upload and the end of the file, inside one interval";
  EXPECT_EQ(progress[1].bytesDone, 1000) << "a resumed upload starts where it left off";
  EXPECT_EQ(progress[2].bytesDone, 2097152);
}

}  // namespace
}  // namespace tolka::core
