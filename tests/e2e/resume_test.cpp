// Interrupted transfers: the receiver crashing, tolka-send being killed, a damaged part file and
// a receiver that never comes back.
#include "tests/e2e/e2e_fixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <functional>
#include <fstream>

namespace tolka::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

// A send is interrupted once someBytes have arrived, which leaves about 13 of the 16 MiB to go,
// and the rate limit keeps the rest from slipping through before the kill.
constexpr std::size_t bigSize = 16 * 1024 * 1024;
constexpr std::size_t someBytes = 3 * 1024 * 1024;

// Waits until the part file stops growing, which it does once the receiver noticed the end of
// the upload; a file still growing after a minute fails the test.
std::uintmax_t settledSize(const std::function<std::uintmax_t()>& size) {
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  // Two equal readings 300 ms apart count as settled, so the call takes at least that long.
  for (std::uintmax_t last = size();;) {
    std::this_thread::sleep_for(300ms);
    const std::uintmax_t now = size();
    if (now == last) return now;
    if (std::chrono::steady_clock::now() > giveUp) {
      // ADD_FAILURE records the failure and carries on; the fatal assertions of GoogleTest cannot
      // be used in a function that returns a value.
      ADD_FAILURE() << "the part file still grows after a minute, at " << now << " bytes";
      return now;
    }
    last = now;
  }
}

// One tolka-send process lives through the whole test: it loses its receiver halfway, keeps
// retrying and has to finish against the new one.
TEST_F(EndToEnd, SameSendFinishesAfterTheReceiverIsKilledAndRestarted) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  const fs::path big = makeFile("big.bin", bigSize);
  auto sender = startSend({"send", big.string(), "--limit-rate", "4M"});
  waitUntilHeld(someBytes);

  const std::uint16_t oldPort = receiverPort();
  killReceiver();
  // With the receiver dead the part file cannot grow, so this is the exact offset to resume from.
  // It must be read before the restart, when the waiting sender may add to it again.
  const std::uintmax_t held = heldBytes();
  startReceiver();
  // Without service discovery a receiver that had to take another port is found by pairing
  // again; the running send picks the new address up.
  if (receiverPort() != oldPort) {
    ASSERT_EQ(pair().status, 0);
  }

  const Finished sent = finish(*sender, 90s);
  ASSERT_EQ(sent.status, 0) << sent.errors;
  EXPECT_THAT(sent.errors, HasSubstr("Resuming big.bin from byte " + std::to_string(held) + " of"));
  EXPECT_THAT(sent.errors, Not(HasSubstr("arrived damaged")));
  ASSERT_THAT(savedFiles(), SizeIs(1));
  EXPECT_EQ(sha256OfFile(savedFiles()[0]), sha256OfFile(big));
}

TEST_F(EndToEnd, RunningTheSameSendAgainContinuesTheTransfer) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  const fs::path big = makeFile("big.bin", bigSize);
  auto first = startSend({"send", big.string(), "--limit-rate", "4M"});
  ASSERT_TRUE(first->waitForErrorText("Sending transfer ", 20s));
  // The id is taken from the first run's messages, so that the second run can be shown to continue
  // that transfer and not a new one.
  const std::string transferId = wordAfter(first->errors(), "Sending transfer ");
  waitUntilHeld(someBytes);
  first->signal(SIGKILL);
  // Here the receiver lives on and may still be writing bytes that arrived before the kill, so the
  // size counts only once it has settled.
  const std::uintmax_t held = settledSize([this] { return heldBytes(); });

  const Finished second = runSend({"send", big.string()});
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_THAT(second.errors, HasSubstr("Continuing transfer " + transferId));
  EXPECT_THAT(second.errors, HasSubstr("Resuming big.bin from byte " + std::to_string(held) + " of"));
  EXPECT_THAT(second.errors, Not(HasSubstr("arrived damaged")));
  // A single entry means that the second run used the first one's partial transfer and did not
  // start another beside it.
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(partialDir()), {}), SizeIs(1));
  ASSERT_THAT(savedFiles(), SizeIs(1));
  EXPECT_EQ(sha256OfFile(savedFiles()[0]), sha256OfFile(big));
  EXPECT_THAT(runSend({"info"}).output, Not(HasSubstr("Unfinished transfer")));
}

TEST_F(EndToEnd, DamagedPartFileIsSentAgainFromTheStart) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  const fs::path big = makeFile("big.bin", bigSize);
  auto first = startSend({"send", big.string(), "--limit-rate", "4M"});
  waitUntilHeld(someBytes);
  first->signal(SIGKILL);
  // Only the waiting matters here: the receiver must be done with the part file before the test
  // writes into it.
  settledSize([this] { return heldBytes(); });
  {
    // Opening for both reading and writing keeps the content, where out alone would empty the
    // file. Six bytes at the start change and the length stays, so the size gives no hint of the
    // damage. The block closes the file before the next send.
    std::fstream damage(heldPartFile(), std::ios::in | std::ios::out | std::ios::binary);
    damage.write("damage", 6);
  }

  const Finished second = runSend({"send", big.string()});
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_THAT(second.errors, HasSubstr("big.bin arrived damaged; sending it again"));
  ASSERT_THAT(savedFiles(), SizeIs(1));
  EXPECT_EQ(sha256OfFile(savedFiles()[0]), sha256OfFile(big));
}

TEST_F(EndToEnd, GivesUpOnAnUnreachableReceiverAfterTheRetryTime) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  killReceiver();
  pairWithAClosedPort();

  const auto started = std::chrono::steady_clock::now();
  const Finished sent = runSend({"send", makeFile("a.txt", 100).string(), "--retry-for", "2"});
  EXPECT_EQ(sent.status, 69);
  // The bound leaves room for a slow machine but lies far below the default 120 s of retrying, so
  // an ignored --retry-for would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_THAT(sent.errors, HasSubstr("Could not reach"));
  EXPECT_THAT(sent.errors, HasSubstr("run the same send again to continue"));
  // Giving up keeps the record of the transfer, which the advice to run the same send again relies
  // on.
  EXPECT_THAT(runSend({"info"}).output, HasSubstr("Unfinished transfer"));
}

}  // namespace
}  // namespace tolka::e2e
