// Files queued on the receiver's console for tolka-send: fetched, resumed after an interruption,
// declined and withdrawn.
#include "core/files.h"
#include "tests/e2e/e2e_fixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <fstream>

namespace tolka::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Starts a receiver and pairs with it before each test, then moves files from the computer to the
// phone's side. queueForPhone offers files and returns the transfer's id, and tolka-send's receive
// command, built by receiveArgs, stores them in receiveDir(). The tests follow an offer to its
// end, whether fetched, interrupted, declined or withdrawn, and check the files, the printed text
// and that .tolka-receive is gone after success or withdrawal.
class Receive : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    startReceiver();
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on being
    // paired.
    ASSERT_EQ(pair().status, 0);
  }

  std::vector<std::string> receiveArgs(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args{"receive", "--dir", receiveDir().string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

TEST_F(Receive, FetchesQueuedFilesUnderNamesThatOverwriteNothing) {
  fs::create_directories(receiveDir());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // receive looks for free names.
  std::ofstream(receiveDir() / "notes.txt") << "mine";
  const std::vector<fs::path> queued = {makeFile("photo.bin", 2 * 1024 * 1024 + 3), makeFile("notes.txt", 10),
                                        makeFile("empty.txt", 0)};
  const std::string transferId = queueForPhone(queued);

  const Finished received = runSend(receiveArgs());
  ASSERT_EQ(received.status, 0) << received.errors;
  // Standard output holds one path per line in the order of queueing, with the name finally used,
  // here "notes (2).txt".
  EXPECT_EQ(received.output, (receiveDir() / "photo.bin").string() + "\n" + (receiveDir() / "notes (2).txt").string() +
                                 "\n" + (receiveDir() / "empty.txt").string() + "\n");
  EXPECT_EQ(sha256OfFile(receiveDir() / "photo.bin"), sha256OfFile(queued[0]));
  EXPECT_EQ(sha256OfFile(receiveDir() / "notes (2).txt"), sha256OfFile(queued[1]));
  EXPECT_EQ(fs::file_size(receiveDir() / "empty.txt"), 0u);
  EXPECT_EQ(core::readFile(receiveDir() / "notes.txt"), "mine");
  EXPECT_TRUE(receiver().waitForOutputText("Transfer " + transferId + " to Test laptop finished", 10s));
  EXPECT_FALSE(fs::exists(receiveDir() / ".tolka-receive"));
}

TEST_F(Receive, InterruptedReceiveResumesWhereItStopped) {
  const fs::path big = makeFile("big.bin", 16 * 1024 * 1024);
  queueForPhone({big});
  auto first = startSend(receiveArgs({"--limit-rate", "4M"}));
  waitUntil([this] { return downloadedBytes(); }, 3 * 1024 * 1024);
  // SIGKILL cannot be caught, so the process gets no chance to tidy up and the second run depends
  // on what is already on disk.
  first->signal(SIGKILL);
  ASSERT_TRUE(first->waitExit(10s));
  // Read after the process has exited; earlier the count could still grow and differ from the byte
  // named in the resume message.
  const std::uintmax_t held = downloadedBytes();

  const Finished second = runSend(receiveArgs());
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_THAT(second.errors, HasSubstr("Resuming big.bin from byte " + std::to_string(held) + " of"));
  ASSERT_THAT(receivedFiles(), SizeIs(1));
  EXPECT_EQ(sha256OfFile(receivedFiles()[0]), sha256OfFile(big));
}

TEST_F(Receive, DeclinedOrWithdrawnTransfersStopBeingOffered) {
  const std::string declined = queueForPhone({makeFile("unwanted.bin", 1000)});
  // The "--" ends the options, since a transfer id may itself start with "-".
  const Finished decline = runSend({"decline", "--", declined});
  EXPECT_EQ(decline.status, 0) << decline.errors;
  EXPECT_TRUE(receiver().waitForOutputText("Transfer " + declined + " to Test laptop was declined on the phone", 10s));

  const std::string withdrawn = queueForPhone({makeFile("big.bin", 32 * 1024 * 1024)});
  auto receiving = startSend(receiveArgs({"--limit-rate", "2M"}));
  // One byte on disk proves that the download is running, so the cancel meets a transfer in
  // progress.
  waitUntil([this] { return downloadedBytes(); }, 1);
  receiver().write("cancel-outgoing " + withdrawn + "\n");

  const Finished received = finish(*receiving, 30s);
  // A withdrawn offer is no failure for the receive command: it ends with 0, explains itself on
  // the error stream and lists no file.
  EXPECT_EQ(received.status, 0) << received.errors;
  EXPECT_THAT(received.errors, HasSubstr("Transfer " + withdrawn + " is no longer offered"));
  EXPECT_THAT(received.output, IsEmpty());
  EXPECT_THAT(receivedFiles(), IsEmpty());
  EXPECT_FALSE(fs::exists(receiveDir() / ".tolka-receive"));
}

}  // namespace
}  // namespace tolka::e2e
