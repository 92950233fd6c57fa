// A transfer cancelled on the receiver's console or with tolka-send cancel while it is sent.
#include "tests/e2e/e2e_fixture.h"

#include <gmock/gmock.h>

namespace tolka::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The test body's sender outlives startSlowSend through sender_, so each test can cancel first and
// collect the send's exit status afterwards.
class Cancel : public EndToEnd {
 protected:
  // Starts a slow send and returns its transfer id once bytes have arrived.
  std::string startSlowSend() {
    startReceiver();
    EXPECT_EQ(pair().status, 0);
    // The rate limit keeps the 16 MiB send running while the cancel is issued. At full speed it
    // could finish first, and there would be nothing left to cancel.
    sender_ = startSend({"send", makeFile("big.bin", 16 * 1024 * 1024).string(), "--limit-rate", "2M"});
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions that
    // return void.
    EXPECT_TRUE(sender_->waitForErrorText("Sending transfer ", 20s)) << sender_->errors();
    waitUntilHeld(1);
    return wordAfter(sender_->errors(), "Sending transfer ");
  }

  // Destroyed before the base class members, so a sender still running after a failed check is
  // killed before root_ goes.
  std::unique_ptr<ChildProcess> sender_;
};

TEST_F(Cancel, OnTheReceiverStopsTheSend) {
  const std::string transferId = startSlowSend();
  receiver().write("cancel " + transferId + "\n");

  const Finished sent = finish(*sender_, 30s);
  EXPECT_EQ(sent.status, 1);
  EXPECT_THAT(sent.errors, HasSubstr("Transfer " + transferId + " was cancelled on \""));
  EXPECT_TRUE(receiver().waitForOutputText("was cancelled on the computer", 10s));
  EXPECT_THAT(runSend({"info"}).output, Not(HasSubstr("Unfinished transfer")));
  EXPECT_THAT(savedFiles(), IsEmpty());
}

TEST_F(Cancel, WithTolkaSendStopsTheRunningSendAndFreesTheReceiver) {
  const std::string transferId = startSlowSend();

  // By the usual convention "--" ends the options, so an id that began with a dash would still be
  // read as the argument.
  const Finished cancelled = runSend({"cancel", "--", transferId});
  EXPECT_EQ(cancelled.status, 0) << cancelled.errors;
  EXPECT_THAT(cancelled.output, HasSubstr("Cancelled transfer " + transferId));
  EXPECT_TRUE(receiver().waitForOutputText("Transfer " + transferId + " from Test laptop was cancelled on the phone", 10s))
      << receiver().output();

  const Finished sent = finish(*sender_, 30s);
  EXPECT_EQ(sent.status, 1);
  EXPECT_THAT(sent.errors, HasSubstr("was cancelled with tolka-send cancel"));
  EXPECT_FALSE(fs::exists(partialDir() / transferId));
  EXPECT_THAT(savedFiles(), IsEmpty());
}

}  // namespace
}  // namespace tolka::e2e
