/*
 * Runs a real receiver and talks to it over the network as a phone would, to check files going
 * from the computer to a phone. A test queues files through the receiver, then lists, downloads,
 * confirms or declines them with requests under /v1/outbox. Results are checked in three places
 * that must agree: the answers, the JSON file kept per transfer in the outbox folder, and the
 * events raised. Queueing has to come first, since the transfer id it returns is part of the later
 * request targets. Where a test depends on what the server has already done, it waits for the
 * server to catch up before going on.
 */
#include "core/files.h"
#include "core/receiver/receiver.h"

#include "peer/client.h"
#include "tests/support/file_system.h"
#include "tests/support/phone_requests.h"
#include "tests/support/receiver_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <optional>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The error bodies are compared as whole strings, so a change in wording or key order fails the
// tests that use them.
const std::string cancelledBody = R"({"error":"cancelled","message":"Cancelled on the computer"})";
const std::string notFoundBody = R"({"error":"not_found","message":"No such transfer or file"})";
const std::string badRangeBody = R"({"error":"bad_request","message":"Bad range"})";

using test::pattern;

// Each helper that makes a request uses the default phone's token unless another is given, so a
// test can act as a second phone by passing what pairPhone returned.
class OutgoingTest : public test::ReceiverFixture {
 protected:
  // A second call with the same name writes the same path again, so a transfer queued from it
  // earlier may no longer match its source. Tests that download a file write it only once.
  fs::path makeFile(const std::string& name, const std::string& content) {
    const fs::path file = home() / "to-send" / name;
    writeFileAtomic(file, content);
    return file;
  }

  // Looks the phone up in the receiver's own store, because sendTo takes the whole device record
  // and not an id. An unknown id throws, which fails the test at once.
  PairedDevice phone(const std::string& id) {
    return call([this, id] {
      for (const PairedDevice& device : receiver().store().devices()) {
        if (device.id == id) return device;
      }
      throw std::runtime_error("no phone " + id);
    });
  }

  OutgoingTransfer send(const std::vector<fs::path>& files, const std::string& deviceId = "phone-1") {
    return run(receiver().sendTo(phone(deviceId), files));
  }

  // Lists the queued transfers of all phones together, unlike offers, which shows one phone its
  // own.
  std::vector<OutgoingTransfer> outgoing() {
    return call([this] { return receiver().outgoing(); });
  }

  fs::path transferFile(const std::string& transferId) const { return home() / "outbox" / (transferId + ".json"); }

  // A connection whose time limit is far below the 30 s an offers request may be held.
  peer::Connection quickConnection() {
    return peer::Connection("127.0.0.1", receiver().port(), receiver().identity().fingerprint, 5s);
  }

  // Asks without a wait parameter, so the answer comes at once even when nothing is queued.
  peer::Response offers(const std::string& phoneToken = {}) {
    return quickConnection().request("GET", "/v1/outbox", auth(phoneToken));
  }

  static std::string fileTarget(const std::string& transferId, const std::string& fileId) {
    return test::outboxFileTarget(transferId, fileId);
  }

  peer::Response download(const std::string& transferId, const std::string& fileId,
                          const std::string& phoneToken = {}) {
    return connect().request("GET", fileTarget(transferId, fileId), auth(phoneToken));
  }

  // Confirming is a separate request from downloading: a file counts as done only after this,
  // however many bytes were sent.
  peer::Response confirm(const std::string& transferId, const std::string& fileId, const std::string& phoneToken = {}) {
    return connect().request("POST", fileTarget(transferId, fileId) + "/done", auth(phoneToken));
  }

  // Acts on the whole transfer; there is no file id in the target.
  peer::Response decline(const std::string& transferId, const std::string& phoneToken = {}) {
    return connect().request("DELETE", "/v1/outbox/" + transferId, auth(phoneToken));
  }
};

// Queues for phone-1, then phone-2, then phone-1 again, so the lists show both the split by phone
// and the queueing order within one phone.
TEST_F(OutgoingTest, OffersListThePhonesQueueWithoutPathsOrTimes) {
  const OutgoingTransfer first = send({makeFile("a.txt", "a"), makeFile("b.txt", "bb"), makeFile("c.txt", "ccc")});
  const std::string otherPhone = pairPhone("phone-2");
  const OutgoingTransfer forOther = send({makeFile("d.txt", "dddd")}, "phone-2");
  const OutgoingTransfer second = send({makeFile("a.txt", "a")});

  const peer::Response answer = offers();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("Content-Type"), "application/json; charset=utf-8");
  // Comparing the whole body is what proves that no path or time is in it. File ids are positions
  // counted from 1, as strings.
  EXPECT_EQ(answer.body, R"({"transfers":[{"id":")" + first.id + R"(","files":[)"
                         R"({"id":"1","name":"a.txt","size":1,"done":false},)"
                         R"({"id":"2","name":"b.txt","size":2,"done":false},)"
                         R"({"id":"3","name":"c.txt","size":3,"done":false}]},)"
                         R"({"id":")" + second.id + R"(","files":[{"id":"1","name":"a.txt","size":1,"done":false}]}]})");
  EXPECT_EQ(offers(otherPhone).body, R"({"transfers":[{"id":")" + forOther.id +
                                         R"(","files":[{"id":"1","name":"d.txt","size":4,"done":false}]}]})");

  // The computer's own list keeps the queueing order across phones, so the transfer for phone-2
  // sits in the middle.
  const std::vector<OutgoingTransfer> all = outgoing();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].id, forOther.id);
  EXPECT_TRUE(fs::exists(transferFile(first.id)));
}

TEST_F(OutgoingTest, FolderOrMissingPathQueuesNothing) {
  fs::create_directories(home() / "a folder");
  for (const fs::path& bad : {home() / "a folder", home() / "missing.txt"}) {
    try {
      // The good file comes first, so a receiver that queued files one at a time would leave
      // something behind for the checks after the loop to find.
      send({makeFile("a.txt", "a"), bad});
      ADD_FAILURE() << "queued " << bad;
    } catch (const fs::filesystem_error& e) {
      EXPECT_NE(std::string(e.what()).find("Not a file"), std::string::npos) << e.what();
      EXPECT_EQ(e.path1(), bad);
    }
  }
  EXPECT_TRUE(outgoing().empty());
  EXPECT_EQ(offers().body, R"({"transfers":[]})");
  // Either the outbox folder was never made or it holds nothing; both mean that no transfer was
  // stored.
  EXPECT_TRUE(!fs::exists(home() / "outbox") || fs::is_empty(home() / "outbox"));
}

TEST_F(OutgoingTest, WaitOfNothingAnswersAtOnce) {
  // Missing, zero, not a number, negative, fractional and empty: each counts as no wait and still
  // gets a normal answer, not an error.
  for (const std::string query : {"", "?wait=0", "?wait=abc", "?wait=-5", "?wait=1.5", "?wait="}) {
    const peer::Response answer = quickConnection().request("GET", "/v1/outbox" + query, auth());
    EXPECT_EQ(answer.body, R"({"transfers":[]})") << query;
  }
}

TEST_F(OutgoingTest, WaitEndsWhenSomethingIsQueuedForThatPhone) {
  pairPhone("phone-2");
  peer::Connection waiting = connect();
  waiting.beginRequest("GET", "/v1/outbox?wait=30", auth(), 0);
  // Declared after the connection, so on an early return it is destroyed first, and its destructor
  // waits for the reading thread before the connection goes.
  auto answer = std::async(std::launch::async, [&] { return waiting.readResponse(); });
  // Without this the transfer could be queued before the request arrives, and the test would pass
  // without anything having waited.
  serverCaughtUp();  // the request waits
  send({makeFile("other.txt", "o")}, "phone-2");
  // Woken by the other phone's transfer, the request would have answered with no transfer before
  // this one was queued.
  const OutgoingTransfer queued = send({makeFile("mine.txt", "m")});
  // Five seconds is far below the 30 asked for, so an answer in this time came from the queueing
  // and not from the wait running out.
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(answer.get().body, R"({"transfers":[{"id":")" + queued.id +
                                   R"(","files":[{"id":"1","name":"mine.txt","size":1,"done":false}]}]})");
}

TEST_F(OutgoingTest, StopAnswersWaitingRequests) {
  peer::Connection waiting = connect();
  waiting.beginRequest("GET", "/v1/outbox?wait=30", auth(), 0);
  auto answer = std::async(std::launch::async, [&] { return waiting.readResponse(); });
  serverCaughtUp();  // the request waits
  // Stopping must answer the held request with a normal empty list. A dropped connection would
  // make readResponse fail instead.
  run(receiver().stop());
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  const peer::Response stopped = answer.get();
  EXPECT_EQ(stopped.status, 200);
  EXPECT_EQ(stopped.body, R"({"transfers":[]})");
}

class ShortOffersWaitTest : public OutgoingTest {
 protected:
  // Starts from the base options and changes one value, so the rest of the fixture's set-up stays
  // as it is.
  ReceiverOptions options() const override {
    ReceiverOptions o = OutgoingTest::options();
    o.offersWaitLimit = 300ms;
    return o;
  }
};

TEST_F(ShortOffersWaitTest, LongWaitIsCapped) {
  // Taken before connecting, so the measured time can only be longer than the hold. The upper
  // bound comes from the connection's own five second limit, far below the 100 seconds asked for.
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(quickConnection().request("GET", "/v1/outbox?wait=100", auth()).body, R"({"transfers":[]})");
  EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms) << "the request was held until the cap";
}

TEST_F(OutgoingTest, DownloadsWholeFilesAndOpenRanges) {
  // 600 * 1024 + 7 is 614407 bytes, so the last byte has index 614406, the figure in the expected
  // Content-Range values.
  const std::string content = pattern(600 * 1024 + 7);  // three chunks
  const std::string size = std::to_string(content.size());
  const OutgoingTransfer transfer = send({makeFile("big.bin", content)});
  struct Case {
    std::optional<std::string> range;
    int status;
    std::size_t start;
    std::string contentRange;
  };
  // Starting at 614406 leaves one byte. Starting at 614407, the size itself, is still accepted:
  // 206 with an empty body and no Content-Range, which suits a phone that already has everything.
  // Spaces around the value are allowed.
  const Case cases[] = {
      {std::nullopt, 200, 0, ""},
      {"bytes=0-", 206, 0, "bytes 0-614406/614407"},
      {"bytes=1000-", 206, 1000, "bytes 1000-614406/614407"},
      {" bytes=614406- ", 206, 614406, "bytes 614406-614406/614407"},
      {"bytes=" + size + "-", 206, content.size(), ""},
  };
  peer::Connection phone = connect();  // each download leaves the connection ready for the next
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range.value_or("no range"));
    peer::Headers headers = auth();
    if (c.range) headers.emplace_back("Range", *c.range);
    const peer::Response response = phone.request("GET", fileTarget(transfer.id, "1"), headers);
    EXPECT_EQ(response.status, c.status);
    // For the start equal to the size, substr gives an empty string; only a larger start would
    // throw.
    EXPECT_EQ(response.body, content.substr(c.start));
    EXPECT_EQ(response.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(response.header("Content-Length"), std::to_string(content.size() - c.start));
    EXPECT_EQ(response.header("content-range"), c.contentRange);
    EXPECT_TRUE(response.keepAlive);
  }

  // Only a single open range is accepted. Closed, suffix and multiple ranges, another unit, a
  // start one past the size (614408), a number too large for 64 bits and an empty header are all
  // refused, not ignored.
  const std::vector<std::string> badRanges = {"bytes=5-9", "bytes=-5", "bytes=" + std::to_string(content.size() + 1) + "-",
                                              "bytes=0-,5-", "items=0-", "bytes=-", "bytes=99999999999999999999-", ""};
  for (const std::string& range : badRanges) {
    const peer::Response response =
        connect().request("GET", fileTarget(transfer.id, "1"), {auth()[0], {"Range", range}});
    EXPECT_EQ(response.status, 400) << range;
    EXPECT_EQ(response.body, badRangeBody) << range;
  }

  // Another phone's transfer, an unknown file and an unknown transfer get the same answer, so a
  // phone can't tell whether an id belongs to someone else.
  const std::string otherPhone = pairPhone("phone-2");
  EXPECT_EQ(download(transfer.id, "1", otherPhone).body, notFoundBody);
  EXPECT_EQ(download(transfer.id, "2").body, notFoundBody);
  EXPECT_EQ(download("no-such-transfer", "1").body, notFoundBody);
}

TEST_F(OutgoingTest, ChangedSourceIsNeverSent) {
  const std::chrono::sys_seconds day = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1};
  // A fixed moment 123 ms into a second, so that steps of one millisecond and of less than one can
  // both be tried from it.
  const auto moment = std::chrono::system_clock::time_point(day) + 123ms;
  // The modification time is set before sending, because the file's state at queueing is what the
  // download is later compared with.
  const auto queue = [&](const std::string& name) {
    const fs::path file = makeFile(name, "original");
    test::setModifiedTime(file, moment);
    return std::make_pair(file, send({file}).id);
  };
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> change;
  };
  const Case cases[] = {
      {"touched.txt", [&](const fs::path& f) { test::setModifiedTime(f, moment + 1ms); }},
      {"edited.txt", [&](const fs::path& f) {
         // Both texts are 8 bytes long, so only the modification time gives this change away.
         writeFileAtomic(f, "edited!!");  // same size
         test::setModifiedTime(f, moment + 5s);
       }},
      {"shorter.txt", [&](const fs::path& f) {
         // The opposite case: the time is put back to the original, so only the size, 3 instead of
         // 8, differs.
         fs::resize_file(f, 3);
         test::setModifiedTime(f, moment);
       }},
      {"deleted.txt", [](const fs::path& f) { fs::remove(f); }},
      {"now a folder", [](const fs::path& f) {
         // The path still exists afterwards but is no longer a regular file, and must be refused
         // like a deleted one.
         fs::remove(f);
         fs::create_directory(f);
       }},
  };
  for (const Case& c : cases) {
    const auto [file, transferId] = queue(c.name);
    c.change(file);
    const peer::Response response = download(transferId, "1");
    EXPECT_EQ(response.status, 409) << c.name;
    EXPECT_EQ(response.body, R"({"error":"source_changed","message":")" + c.name +
                                 R"( was changed or deleted on the computer"})");
  }

  // Times are compared in whole milliseconds.
  const auto [file, transferId] = queue("same-millisecond.txt");
  // 123 ms plus 900 us is 123.9 ms, still 123 in whole milliseconds, so the file counts as
  // unchanged. The first case above added a full millisecond, giving 124, and was refused.
  test::setModifiedTime(file, moment + 900us);
  EXPECT_EQ(download(transferId, "1").body, "original");
}

TEST_F(OutgoingTest, ProgressCountsConfirmedFilesAndTheBytesSent) {
  const std::string first = pattern(3000), second = pattern(5000);
  const OutgoingTransfer transfer = send({makeFile("1.bin", first), makeFile("2.bin", second)});
  ASSERT_EQ(download(transfer.id, "1").body, first);
  // Confirmed before the second download, so that its 3000 bytes count as done in the second
  // file's progress.
  ASSERT_EQ(confirm(transfer.id, "1").status, 204);
  peer::Headers ranged = auth();
  ranged.emplace_back("Range", "bytes=1000-");
  ASSERT_EQ(connect().request("GET", fileTarget(transfer.id, "2"), ranged).body, second.substr(1000));
  serverCaughtUp();  // the last report comes after the last bytes went out

  std::vector<OutgoingProgress> ofFirst, ofSecond;
  // Events count files from 0, while the ids in request targets start at 1: index 0 is file "1".
  for (const OutgoingProgress& p : eventsOf<OutgoingProgress>()) (p.fileIndex == 0 ? ofFirst : ofSecond).push_back(p);
  ASSERT_FALSE(ofFirst.empty());
  ASSERT_FALSE(ofSecond.empty());
  EXPECT_EQ(ofFirst.back().bytesDone, 3000);
  const OutgoingProgress& last = ofSecond.back();
  EXPECT_EQ(last.device.id, "phone-1");
  EXPECT_EQ(last.transferId, transfer.id);
  EXPECT_EQ(last.fileIndex, 1);
  EXPECT_EQ(last.fileCount, 2);
  // 3000 for the confirmed file, 1000 skipped by the range and 4000 sent make 8000. Bytes before
  // the start of a range count as done, since the phone has them already.
  EXPECT_EQ(last.bytesDone, 8000) << "the confirmed first file, and the second from its start byte to the end";
  EXPECT_EQ(last.totalBytes, 8000);
}

class RareProgressTest : public OutgoingTest {
 protected:
  ReceiverOptions options() const override {
    ReceiverOptions o = OutgoingTest::options();
    // Far longer than the test runs, so a report made merely because time has passed can't occur.
    o.progressInterval = std::chrono::hours(1);
    return o;
  }
};

TEST_F(RareProgressTest, OnlyTheEndIsReportedWithinTheInterval) {
  const std::string content = pattern(1024 * 1024);
  const OutgoingTransfer transfer = send({makeFile("big.bin", content)});
  ASSERT_EQ(download(transfer.id, "1").body, content);
  serverCaughtUp();  // the last report comes after the last bytes went out
  const auto progress = eventsOf<OutgoingProgress>();
  // One report in all, so the start of the download is not reported either; the end is reported
  // regardless of the interval.
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].bytesDone, static_cast<std::int64_t>(content.size()));
}

TEST_F(OutgoingTest, ConfirmingEveryFileFinishesTheTransfer) {
  const OutgoingTransfer transfer = send({makeFile("a.txt", "a"), makeFile("b.txt", "bb")});
  const std::string otherPhone = pairPhone("phone-2");

  const peer::Response confirmed = confirm(transfer.id, "1");
  EXPECT_EQ(confirmed.status, 204);
  EXPECT_TRUE(confirmed.body.empty());
  EXPECT_EQ(confirm(transfer.id, "1").status, 204) << "confirming twice is harmless";
  // While the transfer is queued, a file id it doesn't have is an error. Once the transfer is
  // gone, confirmations are accepted without a look at the id, as the end of the test shows.
  EXPECT_EQ(confirm(transfer.id, "3").body, notFoundBody);
  EXPECT_EQ(confirm(transfer.id, "2", otherPhone).body, notFoundBody);
  // Has to be read before the last file is confirmed, because that removes the stored transfer.
  const json::array stored = json::parse(readFile(transferFile(transfer.id))).at("files").as_array();
  EXPECT_EQ(stored[0].at("done"), true) << "the flag survives a restart";
  EXPECT_EQ(stored[1].at("done"), false);
  EXPECT_NE(offers().body.find(R"({"id":"1","name":"a.txt","size":1,"done":true})"), std::string::npos);
  EXPECT_TRUE(eventsOf<OutgoingFinished>().empty());

  // The last open file ends the transfer: its stored file goes, it leaves both lists and one event
  // is raised.
  EXPECT_EQ(confirm(transfer.id, "2").status, 204);
  EXPECT_FALSE(fs::exists(transferFile(transfer.id)));
  EXPECT_TRUE(outgoing().empty());
  EXPECT_EQ(offers().body, R"({"transfers":[]})");
  const auto finished = eventsOf<OutgoingFinished>();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].transferId, transfer.id);
  EXPECT_EQ(finished[0].device.id, "phone-1");

  // The transfer is gone but was not cancelled: late confirmations are accepted.
  EXPECT_EQ(confirm(transfer.id, "2").status, 204);
  // An id that was never queued gets the same answer as a finished one, and neither raises another
  // event.
  EXPECT_EQ(confirm("never-queued", "1").status, 204);
  EXPECT_EQ(eventsOf<OutgoingFinished>().size(), 1u);
}

TEST_F(OutgoingTest, CancelledOnTheComputerAnswersGone) {
  const OutgoingTransfer transfer = send({makeFile("a.txt", "a"), makeFile("b.txt", "b")});
  run(receiver().cancelOutgoing(transfer.id));
  // Cancelling an unknown id neither throws nor raises an event; the count below stays at one.
  run(receiver().cancelOutgoing("never-queued"));
  EXPECT_TRUE(outgoing().empty());
  EXPECT_FALSE(fs::exists(transferFile(transfer.id)));
  // The transfer is gone from the list and the disk, yet its id is still known as cancelled, so
  // the phone learns why its request fails. Declining it still succeeds, as there is nothing left
  // to remove.
  EXPECT_EQ(download(transfer.id, "1").body, cancelledBody);
  EXPECT_EQ(confirm(transfer.id, "1").body, cancelledBody);
  EXPECT_EQ(decline(transfer.id).status, 204);
  const auto cancelled = eventsOf<OutgoingCancelled>();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0].transferId, transfer.id);
  EXPECT_EQ(cancelled[0].device.id, "phone-1");
  EXPECT_FALSE(cancelled[0].byPhone);

  // No event for a phone that is no longer paired.
  pairPhone("phone-2");
  const OutgoingTransfer orphan = send({makeFile("a.txt", "a")}, "phone-2");
  // Removed straight from the store, not through unpair, which would drop the queued transfer too
  // and leave nothing to cancel.
  call([this] { receiver().pairing().store().remove("phone-2"); });
  run(receiver().cancelOutgoing(orphan.id));
  EXPECT_EQ(eventsOf<OutgoingCancelled>().size(), 1u);
  EXPECT_TRUE(outgoing().empty());
}

TEST_F(OutgoingTest, CancelStopsARunningDownloadShort) {
  const fs::path big = home() / "to-send" / "big.bin";
  fs::create_directories(big.parent_path());
  { std::ofstream(big).put('x'); }
  // Far more than the connection's buffers would usually hold, so the server is still sending when
  // the transfer is cancelled.
  constexpr std::size_t size = 256 * 1024 * 1024;  // sparse: costs no disk
  fs::resize_file(big, size);
  const OutgoingTransfer transfer = send({big});

  peer::Connection phone = connect();
  phone.beginRequest("GET", fileTarget(transfer.id, "1"), auth(), 0);
  // Reads only the head, leaving the body to be taken in pieces so that the test can cancel in the
  // middle.
  ASSERT_EQ(phone.readResponseHead().status, 200);
  std::vector<char> buffer(64 * 1024);
  std::size_t received = 0;
  // At least 1 MiB has to arrive first, so that the cancel meets a running download and not one
  // about to start.
  while (received < 1024 * 1024) {
    const std::size_t n = phone.readBodySome(buffer.data(), buffer.size());
    ASSERT_GT(n, 0u) << "the body ended after " << received << " bytes";
    received += n;
  }

  run(receiver().cancelOutgoing(transfer.id));
  try {
    // Drains what was already under way when the cancel came. The count goes on from the bytes
    // read before, so the check below covers the whole download.
    for (std::size_t n; (n = phone.readBodySome(buffer.data(), buffer.size())) > 0;) received += n;
  } catch (const std::runtime_error&) {
    // The body ended short: the server closed the connection.
  }
  // The head promised the full size with status 200, so a short body is the only sign the phone
  // gets.
  EXPECT_LT(received, size);
  for (const OutgoingProgress& p : eventsOf<OutgoingProgress>()) {
    EXPECT_LT(p.bytesDone, static_cast<std::int64_t>(size)) << "a download cut short is not reported as complete";
  }
}

TEST_F(OutgoingTest, PhoneLeavingMidDownloadLeavesTheFileToDownloadAgain) {
  const std::string content = pattern(4 * 1024 * 1024 + 3);
  const OutgoingTransfer transfer = send({makeFile("big.bin", content)});
  {
    peer::Connection phone = connect();
    phone.beginRequest("GET", fileTarget(transfer.id, "1"), auth(), 0);
    ASSERT_EQ(phone.readResponseHead().status, 200);
    std::vector<char> buffer(64 * 1024);
    // Some of the body has arrived, so the connection is closed during the download and not before
    // it.
    ASSERT_GT(phone.readBodySome(buffer.data(), buffer.size()), 0u);
  }  // gone while the next chunk is read and this one written

  // A full download on a new connection shows that the broken one neither used up the file nor
  // left it blocked.
  EXPECT_EQ(download(transfer.id, "1").body, content);
}

TEST_F(OutgoingTest, DeclineRemovesOnlyTheOwnersTransfer) {
  const OutgoingTransfer transfer = send({makeFile("a.txt", "a")});
  const std::string otherPhone = pairPhone("phone-2");
  // The other phone gets the same 204 as the owner would, but nothing is removed and no event is
  // raised.
  EXPECT_EQ(decline(transfer.id, otherPhone).status, 204);
  EXPECT_EQ(decline("never-queued").status, 204);
  EXPECT_EQ(outgoing().size(), 1u);
  EXPECT_TRUE(fs::exists(transferFile(transfer.id)));
  EXPECT_TRUE(eventsOf<OutgoingCancelled>().empty());

  const peer::Response declined = decline(transfer.id);
  EXPECT_EQ(declined.status, 204);
  EXPECT_TRUE(declined.body.empty());
  EXPECT_TRUE(outgoing().empty());
  EXPECT_FALSE(fs::exists(transferFile(transfer.id)));
  const auto cancelled = eventsOf<OutgoingCancelled>();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_TRUE(cancelled[0].byPhone);
  EXPECT_EQ(cancelled[0].transferId, transfer.id);
  // Unlike a cancel on the computer, a decline leaves no memory of the id, so the answer is the
  // plain not found one.
  EXPECT_EQ(download(transfer.id, "1").body, notFoundBody) << "declining does not refuse the id as cancelled";
}

TEST_F(OutgoingTest, UnpairDropsThePhonesQueuedTransfers) {
  pairPhone("phone-2");
  const OutgoingTransfer gone = send({makeFile("a.txt", "a")}, "phone-2");
  const OutgoingTransfer kept = send({makeFile("a.txt", "a")});
  // Unpairing removes the stored transfer as well, so nothing for that phone is left to load at
  // the next start.
  run(receiver().unpair("phone-2"));
  const std::vector<OutgoingTransfer> left = outgoing();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, kept.id);
  EXPECT_FALSE(fs::exists(transferFile(gone.id)));
}

TEST_F(OutgoingTest, RestartKeepsUnfinishedTransfersOfPairedPhones) {
  const OutgoingTransfer half = send({makeFile("a.txt", "a"), makeFile("b.txt", "b")});
  ASSERT_EQ(confirm(half.id, "1").status, 204);
  pairPhone("phone-2");
  const OutgoingTransfer unpaired = send({makeFile("a.txt", "a")}, "phone-2");
  const OutgoingTransfer whole = send({makeFile("c.txt", "c")});
  // JSON that breaks off after the first key. Starting must get past it and delete it, not fail or
  // leave it there.
  writeFileAtomic(home() / "outbox" / "broken.json", "{\"id\":");
  // Bypasses unpair so that the transfer's file stays in the outbox, and the restart has to find
  // that its phone is gone.
  call([this] { receiver().pairing().store().remove("phone-2"); });

  std::vector<std::string> folderOrder;
  // Transfers are loaded in the order in which the folder lists them, which the system does not
  // promise to be the queueing order. That order is therefore noted before the restart, leaving
  // out the two files that the restart removes.
  for (const auto& entry : fs::directory_iterator(home() / "outbox")) {
    const std::string id = entry.path().stem().string();
    if (id == half.id || id == whole.id) folderOrder.push_back(id);
  }
  restart();

  std::vector<std::string> loaded;
  for (const OutgoingTransfer& t : outgoing()) loaded.push_back(t.id);
  EXPECT_EQ(loaded, folderOrder);
  EXPECT_FALSE(fs::exists(transferFile(unpaired.id)));
  EXPECT_FALSE(fs::exists(home() / "outbox" / "broken.json"));
  EXPECT_NE(offers().body.find(R"({"id":"1","name":"a.txt","size":1,"done":true})"), std::string::npos);
  EXPECT_EQ(download(whole.id, "1").body, "c");
}

}  // namespace
}  // namespace tolka::core
