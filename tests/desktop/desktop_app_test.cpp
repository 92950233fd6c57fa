/*
 * Drives a whole desktop controller through commands and checks what its state, its saved files
 * and its answers to phones show afterwards. Apart from a few tests of plain values at the top, a
 * test loads the controller, dispatches commands and reads the resulting snapshot; waiting on a
 * command's future first makes sure its effect is in the state. Changes caused by a phone's
 * request, a timer or a scan come later, so they are polled for with expectState or waitFor.
 * Derived fixtures add a running service with two paired phones, or network checks in place of
 * loopback mode.
 */
#include "desktop/desktop_app.h"

#include "core/files.h"
#include "core/log.h"
#include "core/system.h"
#include "tests/desktop/desktop_app_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/file_system.h"
#include "tests/support/user_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace tolka::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::DesktopAppFixture;
using Strings = std::vector<std::string>;

// An update at a time since the start, and the rate expected right after it. Microseconds let a
// step fall between two whole milliseconds.
struct RateStep {
  std::chrono::microseconds at;
  std::int64_t bytesDone;
  double expected;
};

TEST(RateEstimate, StaysZeroUntilMoreThanOneSecondHasPassed) {
  const Clock::time_point start{};
  RateEstimate rate;
  // The rate is the average since the first update, not since the last one. At 1001 ms it is
  // (10110 - 100) / 1.001 = 10000, and at 2000 ms (4100 - 100) / 2 = 2000, even though the byte
  // count has gone down. The last step comes 999 us later and still divides by 2.000 s, giving
  // 6000 / 2 = 3000, so elapsed time counts in whole milliseconds. Exactly 1000 ms is still too
  // early for a rate.
  for (const RateStep& step : {RateStep{0ms, 100, 0}, RateStep{500ms, 5000, 0}, RateStep{999ms, 9000, 0},
                               RateStep{1000ms, 10000, 0}, RateStep{1001ms, 10110, 10000},
                               RateStep{2000ms, 4100, 2000}, RateStep{2000ms + 999us, 6100, 3000}}) {
    rate.update(step.bytesDone, start + step.at);
    EXPECT_DOUBLE_EQ(rate.bytesPerSecond, step.expected) << "at " << step.at.count() << " us";
  }
  EXPECT_EQ(rate.startBytes, 100);
}

TEST(SavedFiles, IndexesAcrossBlocksAndCopiesKeepTheirLength) {
  // Every 97th name is far longer than those before it in its block.
  const auto file = [](std::size_t index) {
    // Index 96 gives 300 letters followed by 96.jpg; among the first 600 there are six such names,
    // the last at 581.
    return fs::path("/saved") / ((index % 97 == 96 ? std::string(300, 'x') : "") + std::to_string(index) + ".jpg");
  };
  SavedFiles files;
  for (std::size_t index = 0; index < 600; ++index) files.push_back(file(index));
  // The copy is taken at 600 files and the original then grows by ten. If the two shared storage
  // without keeping separate lengths, the copy would show the new files as well.
  const SavedFiles earlier = files;
  for (std::size_t index = 600; index < 610; ++index) files.push_back(file(index));

  ASSERT_EQ(files.size(), 610u);
  for (std::size_t index = 0; index < files.size(); ++index) ASSERT_EQ(files[index], file(index)) << index;
  EXPECT_EQ(files.last(4), (std::vector{file(606), file(607), file(608), file(609)}));
  ASSERT_EQ(earlier.size(), 600u) << "a copy keeps the files it had";
  EXPECT_EQ(earlier.back(), file(599));
  EXPECT_FALSE(earlier == files);
  // Asking for more files than there are gives the whole list, in order.
  EXPECT_EQ((SavedFiles{"/a", "/b"}).last(4), (std::vector<fs::path>{"/a", "/b"}));
}

class DesktopAppTest : public DesktopAppFixture {
 protected:
  template <class Predicate>
  void expectState(Predicate condition, const char* what) {
    EXPECT_TRUE(waitFor(condition)) << what;
  }
  std::vector<std::string> fileNames() {
    std::vector<std::string> names;
    // Held in a variable so that the list stays alive while the loop reads it.
    const auto snapshot = state();
    for (const LibraryFile& file : *snapshot->files) names.push_back(file.name);
    return names;
  }
};

// A front end given every snapshot, or only the newest of a burst, acts on each entry once.
TEST(Effects, EachNumberedEntryIsActedOnOnce) {
  const auto errors = [](std::initializer_list<std::uint64_t> numbers) {
    std::vector<ShownError> list;
    for (const std::uint64_t number : numbers) list.push_back({number, "Could not reset", std::to_string(number)});
    return list;
  };
  const std::pair<std::vector<std::vector<ShownError>>, Strings> cases[] = {
      {{errors({1}), errors({1, 2}), errors({2, 3})}, {"1", "2", "3"}},  // every snapshot
      {{errors({1}), errors({1, 2, 3, 4})}, {"1", "2", "3", "4"}},       // a burst rendered once
      {{errors({1, 2}), errors({1, 2})}, {"1", "2"}},                    // the same snapshot twice
      {{errors({}), errors({5})}, {"5"}},
  };
  for (const auto& [snapshots, acted] : cases) {
    // Carried from one snapshot to the next: actOnNew skips numbers it has already reached. In the
    // first case the third snapshot holds 2 and 3, and since 2 was seen in the second, 3 alone is
    // acted on. The last case starts empty and jumps to 5, so numbers need not begin at 1.
    std::uint64_t seen = 0;
    Strings reasons;
    for (const auto& snapshot : snapshots) {
      actOnNew(snapshot, seen, [&](const ShownError& error) { reasons.push_back(error.reason); });
    }
    EXPECT_EQ(reasons, acted);
  }
}

// The fixture sets TOLKA_LOOPBACK, which is why no firewall explanation is asked for and
// StartIfReady starts the service straight away.
TEST_F(DesktopAppTest, LoopbackStartsAtOnceAnnouncesTheServiceAndChecksNoNetwork) {
  pairBeforeLoad("phone-1", "Ann's phone");
  load();
  EXPECT_EQ(state()->status, ReceiverStatus::waiting);
  EXPECT_FALSE(state()->needsFirewallExplanation);
  app().dispatch(StartIfReady{}).get();

  const auto started = state();
  EXPECT_EQ(started->status, ReceiverStatus::ready);
  EXPECT_EQ(started->addresses, Strings{"127.0.0.1"});
  ASSERT_TRUE(started->port);
  EXPECT_TRUE(started->advertising);
  EXPECT_TRUE(published()->advertising) << "the last snapshot handed out says so too";
  EXPECT_FALSE(started->advertiseError);
  ASSERT_EQ(broadcaster->log().created.size(), 1u);
  const ServiceDescription& record = broadcaster->log().created[0];
  EXPECT_EQ(record.name, core::displayName());
  EXPECT_EQ(record.type, "_tolka._tcp");
  // preferredPort is 0 in these options, so the port is not known beforehand and the announcement
  // has to follow the one the service really got.
  EXPECT_EQ(record.port, *started->port);
  const auto identity = core::ReceiverIdentity::loadOrCreate(home / "identity.json");
  EXPECT_EQ(record.txt, (std::vector<std::pair<std::string, std::string>>{{"id", identity.id}, {"v", "1"}}));
  EXPECT_TRUE(record.loopbackOnly) << "announced where the service listens";
  EXPECT_EQ(broadcaster->log().started, 1);

  EXPECT_EQ(connect().request("GET", "/v1/info").status, 200);
  std::this_thread::sleep_for(400ms);  // four network-check periods
  EXPECT_EQ(networkReads, 0) << "no network check on loopback";
  EXPECT_TRUE(call([this] { return startup->calls; }).empty()) << "the start-up entry is left alone";
  EXPECT_FALSE(fs::exists(home / "settings.json")) << "nothing was changed, so nothing is saved";

  app().dispatch(Quit{}).get();
  EXPECT_EQ(broadcaster->log().stopped, 1);
  EXPECT_EQ(state()->quitting, QuitStage::stopped);
  EXPECT_THROW(peer::Connection("127.0.0.1", *started->port, "", 2s), std::runtime_error);
}

TEST_F(DesktopAppTest, AdvertisingFailuresLeaveTheServiceRunningAndQuitGoesOn) {
  using Stage = testing::RecordingBroadcaster::Stage;
  for (const Stage stage : {Stage::prepare, Stage::start, Stage::stop}) {
    SCOPED_TRACE(static_cast<int>(stage));
    // Replaced before load, because options() hands the controller the broadcaster held at that
    // moment.
    broadcaster = std::make_shared<testing::RecordingBroadcaster>("Daemon not running", stage);
    load();
    app().dispatch(StartIfReady{}).get();
    const auto started = state();
    EXPECT_EQ(started->status, ReceiverStatus::ready);
    // A broadcaster that fails in stop has started normally, so its failure can only matter during
    // the quit below.
    if (stage == Stage::stop) {
      EXPECT_TRUE(started->advertising);
      EXPECT_FALSE(started->advertiseError);
    } else {
      EXPECT_FALSE(started->advertising);
      EXPECT_EQ(started->advertiseError, "Daemon not running");
    }
    EXPECT_EQ(connect().request("GET", "/v1/info").status, 200);

    app().dispatch(Quit{}).get();
    EXPECT_EQ(state()->quitting, QuitStage::stopped);
    EXPECT_THROW(peer::Connection("127.0.0.1", *started->port, "", 2s), std::runtime_error) << "the service stopped";
    unload();
  }
}

TEST_F(DesktopAppTest, ServiceThatCannotListenFailsAndRefusesPairingCodes) {
  auto o = options();
  o.bindAddress = boost::asio::ip::make_address("192.0.2.1");  // no such address here: bind fails, nothing is sent
  load(o);
  app().dispatch(StartIfReady{}).get();
  const auto failed = state();
  EXPECT_EQ(failed->status, ReceiverStatus::failed);
  EXPECT_EQ(failed->startError, "Could not open a network port");
  EXPECT_FALSE(failed->port);
  EXPECT_TRUE(broadcaster->log().created.empty()) << "no advertising without a service";
  // The refusal is not an error for the caller: get() returns normally and no invitation appears.
  app().dispatch(ShowPairingCode{}).get();
  EXPECT_FALSE(state()->pairing.invite);
}

TEST_F(DesktopAppTest, ATakenPortFallsBackToThePortOfTheLastTime) {
  boost::asio::io_context io;
  // Takes a free port and keeps it for both runs, so the preferred port is never available.
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::address_v4::loopback(), 0});
  auto o = options();
  o.receiver.preferredPort = holder.local_endpoint().port();
  std::optional<std::uint16_t> first;
  // The first run picks a port by itself and writes it to port.json; the second must read it from
  // there and end up on the same one, since the preferred port is still taken.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    load(o);
    app().dispatch(StartIfReady{}).get();
    const auto started = state();
    ASSERT_EQ(started->status, ReceiverStatus::ready) << started->startError.value_or("");
    ASSERT_TRUE(started->port);
    EXPECT_NE(*started->port, o.receiver.preferredPort);
    if (!first) first = started->port;
    EXPECT_EQ(started->port, first) << "the port of the first run";
    EXPECT_EQ(core::readFile(home / "port.json"), "{\"fallbackPort\":" + std::to_string(*first) + "}\n");
    app().dispatch(Quit{}).get();
    unload();
  }
}

TEST_F(DesktopAppTest, FinishedTransferIsShownAnnouncedAndRemovedLater) {
  pairBeforeLoad("phone-1", "Ann's phone");
  auto o = options();
  o.watchFolder = nullptr;  // the saved files alone must keep the library current
  load(o);
  app().dispatch(StartIfReady{}).get();
  const File photo{"a", "photo.jpg", std::string(200 * 1024, 'p')};
  ASSERT_EQ(manifest("transfer-1", {photo}).status, 200);
  ASSERT_EQ(upload("transfer-1", photo, photo.content.size()).status, 200);
  expectState([](const AppState& s) { return s.incoming.size() == 1 && s.incoming[0].progress; }, "progress shown");
  const IncomingTransfer running = state()->incoming[0];
  EXPECT_EQ(running.id, "transfer-1");
  EXPECT_EQ(running.deviceName, "Ann's phone");
  EXPECT_EQ(running.stage, TransferStage::running);
  EXPECT_EQ(running.bytesPerSecond, 0) << "no rate within the first second";

  ASSERT_EQ(complete("transfer-1", photo).status, 200);
  expectState([](const AppState& s) { return !s.incoming.empty() && s.incoming[0].stage == TransferStage::finished; }, "finished");
  // These reads have to come within finishedRemoval, 1.5 s here, after which the row disappears.
  // last(2) returns one path, as the transfer holds a single file.
  EXPECT_EQ(state()->incoming[0].files.last(2), std::vector<fs::path>{home / "Tolka" / "photo.jpg"});
  EXPECT_EQ(state()->trayTooltip, "Tolka: received photo.jpg from Ann's phone");
  const std::vector<Arrival> arrived = state()->arrivals;
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0].phoneName, "Ann's phone");
  EXPECT_EQ(arrived[0].fileCount, 1u);
  EXPECT_EQ(arrived[0].firstNames, Strings{"photo.jpg"});
  expectState([](const AppState& s) { return s.incoming.empty(); }, "removed after the finish delay");
  expectState([](const AppState& s) { return s.files->size() == 1; }, "the library lists the new file");
  EXPECT_EQ(fileNames(), Strings{"photo.jpg"});

  // The third file has the name of the one saved before, so it is stored as photo (2).jpg and the
  // folder ends up with 1 + 4 = 5 files.
  sendFiles("transfer-2", {{"a", "one.txt", "1"}, {"b", "two.txt", "22"}, {"c", "photo.jpg", "333"}, {"d", "four.txt", "4"}});
  expectState([](const AppState& s) { return s.files->size() == 5; }, "all files listed");
  EXPECT_EQ(state()->trayTooltip, "Tolka: received 4 files from Ann's phone");
  // The first arrival is still listed after its row has gone, so the list holds two.
  const std::vector<Arrival> both = state()->arrivals;
  ASSERT_EQ(both.size(), 2u);
  EXPECT_GT(both[1].number, both[0].number) << "a front end tells them apart by their numbers";
  // The notification names three; a backup of ten thousand files is not copied into each snapshot.
  EXPECT_EQ(both[1].fileCount, 4u);
  EXPECT_EQ(both[1].firstNames, (Strings{"one.txt", "two.txt", "photo (2).jpg"}));
}

TEST_F(DesktopAppTest, SilentTransferIsSweptAfterTheStaleTime) {
  pairBeforeLoad("phone-1", "Ann's phone");
  load();
  app().dispatch(StartIfReady{}).get();
  const File video{"v", "clip.mp4", std::string(1000, 'v')};
  ASSERT_EQ(manifest("transfer-1", {video}).status, 200);
  // 400 of 1000 bytes arrive and then nothing more, so no finish or cancel can remove the entry.
  ASSERT_EQ(upload("transfer-1", video, 400).status, 200);
  expectState([](const AppState& s) { return s.incoming.size() == 1; }, "entry created");
  // Taken after the entry shows, so a little later than the real last news. The measured wait is
  // therefore shorter than staleAfter by that delay, and the limit of 2400 ms leaves 100 ms for
  // it.
  const auto lastNews = Clock::now();
  expectState([](const AppState& s) { return s.incoming.empty(); }, "swept");
  EXPECT_GE(Clock::now() - lastNews, 2400ms) << "not swept before 2.5 s without news";
}

TEST_F(DesktopAppTest, UnansweredPairingIsDeclinedAndASecondAnswerChangesNothing) {
  load();
  app().dispatch(StartIfReady{}).get();
  app().dispatch(ShowPairingCode{}).get();
  auto unanswered = pairInBackground(state()->pairing.invite->secret);
  expectState([](const AppState& s) { return s.pairing.asking.has_value(); }, "request shown");
  EXPECT_EQ(state()->pairing.asking->name, "Ben's phone");
  EXPECT_EQ(state()->raiseWindow, 1u) << "the window comes forward for the question";
  // Blocks until approvalLimit, 3 s in these options, runs out and the controller declines by
  // itself.
  const peer::Response declined = unanswered.get();
  EXPECT_EQ(declined.status, 403);
  EXPECT_EQ(declined.json().at("error"), "declined");
  EXPECT_FALSE(state()->pairing.asking);

  app().dispatch(ShowPairingCode{}).get();
  auto answered = pairInBackground(state()->pairing.invite->secret);
  expectState([](const AppState& s) { return s.pairing.asking.has_value(); }, "second request shown");
  // Neither answer is waited for. They run in the order they were dispatched, so the acceptance
  // settles the request and the refusal finds nothing left to answer.
  app().dispatch(AnswerPairing{true});
  app().dispatch(AnswerPairing{false});
  EXPECT_EQ(answered.get().status, 200);
  expectState([](const AppState& s) { return s.pairing.justPaired == "Ben's phone"; }, "just paired");
  EXPECT_FALSE(state()->pairing.invite) << "the used code is gone";
  EXPECT_FALSE(state()->pairing.asking);
  EXPECT_EQ(state()->devices.size(), 1u);
}

TEST_F(DesktopAppTest, ResetStopsAllItsPhonesHaveRunningAndBringsNoRowBack) {
  // Ann's phone is paired second, so the requests below carry its token.
  pairBeforeLoad("phone-3", "Cid's phone");
  pairBeforeLoad("phone-1", "Ann's phone");
  load();
  app().dispatch(StartIfReady{}).get();
  const File big{"a", "big.bin", std::string(1000, 'b')};
  ASSERT_EQ(manifest("transfer-1", {big}).status, 200);
  peer::Connection uploading = connect();
  // The request announces 1000 bytes and sends 100, so the service is still waiting for the rest
  // when the reset comes.
  uploading.beginRequest("PUT", test::uploadTarget("transfer-1", big.id, 0), peer::bearer(token()),
                         big.content.size());
  uploading.writeBody(std::string_view(big.content).substr(0, 100));
  expectState([](const AppState& s) { return s.incoming.size() == 1 && s.incoming[0].progress; },
              "the upload shows from its first byte");
  // Announced but not yet sending: the controller has no row for it, the service holds it.
  ASSERT_EQ(manifest("transfer-2", {{"b", "quiet.bin", "12345"}}).status, 200);
  const fs::path partials = home / "Tolka" / ".tolka-partial";
  ASSERT_TRUE(fs::exists(partials / "transfer-2"));
  app().dispatch(ShowPairingCode{}).get();
  const std::string oldSecret = state()->pairing.invite->secret;
  auto pending = pairInBackground(oldSecret);
  expectState([](const AppState& s) { return s.pairing.asking.has_value(); }, "request pending");

  app().dispatch(Reset{}).get();
  const auto after = state();
  EXPECT_TRUE(after->incoming.empty());
  EXPECT_TRUE(after->devices.empty());
  ASSERT_TRUE(after->pairing.invite);
  EXPECT_NE(after->pairing.invite->secret, oldSecret);
  EXPECT_FALSE(after->pairing.justPaired);
  EXPECT_EQ(pending.get().json().at("error"), "declined");
  EXPECT_TRUE(uploading.waitClosedByServer(5s)) << "the running upload is cut at once";
  EXPECT_FALSE(fs::exists(partials / "transfer-1"));
  EXPECT_FALSE(fs::exists(partials / "transfer-2")) << "transfers never shown are dropped too";

  settle();  // the service's late events are delivered
  EXPECT_TRUE(state()->incoming.empty());
  EXPECT_TRUE(published()->incoming.empty()) << "no cancelled row of a forgotten phone comes back";
  EXPECT_EQ(upload("transfer-1", big, 100).status, 401) << "the phone is no longer paired";
}

TEST_F(DesktopAppTest, ChangeSaveDirMovesUploadsAndTheLibrary) {
  pairBeforeLoad("phone-1", "Ann's phone");
  load();
  app().dispatch(StartIfReady{}).get();
  sendFiles("transfer-1", {{"a", "before.txt", "old"}});
  expectState([](const AppState& s) { return s.files->size() == 1; }, "first file listed");
  // Left at 300 of 1000 bytes in the old folder, to see what happens to unfinished uploads when
  // the folder changes.
  const File later{"b", "later.bin", std::string(1000, 'x')};
  ASSERT_EQ(manifest("transfer-2", {later}).status, 200);
  ASSERT_EQ(upload("transfer-2", later, 300).status, 200);

  const fs::path moved = temp / "Pictures" / "From phones";
  app().dispatch(ChangeSaveDir{moved}).get();
  EXPECT_EQ(Settings::load(home / "settings.json", "/default").saveDir, moved);
  // The command is done once the new folder has been created and listed, so the state is checked
  // without polling. The empty list shows that before.txt no longer counts.
  const auto switched = state();
  EXPECT_EQ(switched->libraryDir, moved);
  EXPECT_TRUE(switched->libraryLoaded);
  EXPECT_TRUE(switched->files->empty());
  EXPECT_TRUE(fs::is_directory(moved));

  sendFiles("transfer-3", {{"c", "after.txt", "new"}});
  EXPECT_EQ(core::readFile(moved / "after.txt"), "new");
  expectState([](const AppState& s) { return s.files->size() == 1; }, "new folder listed");
  EXPECT_EQ(fileNames(), Strings{"after.txt"});
  // Announcing transfer-2 again asks the service how much it has; 0 instead of 300 means that the
  // partial data was not carried over.
  EXPECT_EQ(manifest("transfer-2", {later}).json().at("files").at(0).at("received"), 0)
      << "the unfinished upload starts over in the new folder";
}

class OutgoingAppTest : public DesktopAppTest {
 protected:
  void SetUp() override {
    DesktopAppTest::SetUp();
    pairBeforeLoad("phone-3", "Cid's phone");
    pairBeforeLoad("phone-1", "Ann's phone");
    load();
    app().dispatch(StartIfReady{}).get();
  }

  // Queues a new file of `size` bytes for the phone and returns the transfer id.
  std::string send(const std::string& phoneId, const std::string& name, std::size_t size = 5000) {
    const fs::path file = temp / "outgoing" / name;
    core::writeFileAtomic(file, std::string(size, 'o'));
    // A successful get() means the row is already in the state, so exactly one more row is
    // expected and the newest stands at the back.
    const std::size_t before = state()->outgoing.size();
    app().dispatch(SendToPhone{phoneId, {file}}).get();
    const auto after = state();
    if (after->outgoing.size() != before + 1) throw std::runtime_error("nothing was queued");
    return after->outgoing.back().id;
  }

  // Transfers made by send hold one file, and its id in the outbox is 1.
  std::string fileTarget(const std::string& transferId) { return test::outboxFileTarget(transferId, "1"); }

  // The pointer leads into the given snapshot and is null when the transfer is not there. Keep
  // that snapshot in a variable for as long as the pointer is used.
  const OutgoingState* outgoing(const AppState& s, const std::string& transferId) {
    return findTransfer(s.outgoing, transferId);
  }
};

TEST_F(OutgoingAppTest, QueuedFilesAreFollowedUntilThePhoneHasThem) {
  const std::string id = send("phone-1", "holiday.jpg");
  const OutgoingState queued = state()->outgoing[0];
  EXPECT_EQ(queued.deviceName, "Ann's phone");
  EXPECT_EQ(queued.devicePlatform, "android");
  EXPECT_EQ(queued.deviceId, "phone-1");
  ASSERT_EQ(queued.files.size(), 1u);
  EXPECT_EQ(queued.files[0].name, "holiday.jpg");
  EXPECT_EQ(queued.totalBytes, 5000);
  EXPECT_EQ(queued.stage, TransferStage::waiting);
  EXPECT_FALSE(queued.progress);
  app().dispatch(SendToPhone{"phone-1", {}}).get();
  EXPECT_EQ(state()->outgoing.size(), 1u) << "an empty list queues nothing";

  // Fetching the body moves the progress but does not finish the transfer; that takes the phone's
  // own confirmation below.
  const peer::Response download = connect().request("GET", fileTarget(id), peer::bearer(token()));
  ASSERT_EQ(download.status, 200);
  EXPECT_EQ(download.body.size(), 5000u);
  expectState([&](const AppState& s) { return !s.outgoing.empty() && s.outgoing[0].progress; }, "progress shown");
  EXPECT_EQ(state()->outgoing[0].progress->bytesDone, 5000);

  ASSERT_EQ(connect().request("POST", fileTarget(id) + "/done", peer::bearer(token())).status, 204);
  expectState([&](const AppState& s) { return !s.outgoing.empty() && s.outgoing[0].stage == TransferStage::finished; }, "finished");
  EXPECT_EQ(state()->trayTooltip, "Tolka: Ann's phone has your files");
  expectState([](const AppState& s) { return s.outgoing.empty(); }, "removed after the finish delay");
}

TEST_F(OutgoingAppTest, CancelledHereOrDeclinedByThePhone) {
  const std::string mine = send("phone-1", "a.txt");
  const std::string declined = send("phone-1", "b.txt");
  // One transfer is ended from this side and the other from the phone's, as the two leave
  // different stages.
  app().dispatch(CancelOutgoing{mine}).get();
  const auto cancelled = state();
  ASSERT_TRUE(outgoing(*cancelled, mine));
  EXPECT_EQ(outgoing(*cancelled, mine)->stage, TransferStage::cancelledHere);
  // The cancelled transfer is still known to the service, so the phone is told why it cannot have
  // the file.
  EXPECT_EQ(connect().request("GET", fileTarget(mine), peer::bearer(token())).json().at("error"), "cancelled");

  ASSERT_EQ(connect().request("DELETE", "/v1/outbox/" + declined, peer::bearer(token())).status, 204);
  expectState(
      [&](const AppState& s) {
        return outgoing(s, declined) && outgoing(s, declined)->stage == TransferStage::cancelledByPhone;
      },
      "declined by the phone");
  expectState([](const AppState& s) { return s.outgoing.empty(); }, "both removed after the cancel delay");
}

TEST_F(DesktopAppTest, FilesQueuedBeforeTheServiceStartsHaveOneRow) {
  pairBeforeLoad("phone-1", "Ann's phone");
  load();
  const fs::path file = temp / "early.txt";
  core::writeFileAtomic(file, "early");
  // The row is made here, before the start reads the outbox; adding what it finds there without a
  // check would give two.
  app().dispatch(SendToPhone{"phone-1", {file}}).get();
  app().dispatch(StartIfReady{}).get();
  const auto started = state();
  ASSERT_EQ(started->outgoing.size(), 1u) << "queued before the start, and found in the outbox by it";
  app().dispatch(CancelOutgoing{started->outgoing[0].id}).get();
  EXPECT_EQ(state()->outgoing[0].stage, TransferStage::cancelledHere);
}

TEST_F(OutgoingAppTest, QueueSurvivesARestartAndUnpairingDropsThePhonesTransfers) {
  // 64 MiB, far more than socket buffers take in, so the download cannot finish while the phone
  // reads no further than the response head.
  const std::string forAnn = send("phone-1", "a.txt", 64 * 1024 * 1024);
  const std::string forCid = send("phone-3", "c.txt");
  restart();
  EXPECT_TRUE(state()->outgoing.empty()) << "rebuilt when the service starts";
  app().dispatch(StartIfReady{}).get();
  const auto started = state();
  ASSERT_EQ(started->outgoing.size(), 2u);
  ASSERT_TRUE(outgoing(*started, forAnn));
  EXPECT_EQ(outgoing(*started, forAnn)->deviceName, "Ann's phone");
  EXPECT_EQ(outgoing(*started, forCid)->deviceName, "Cid's phone");

  peer::Connection downloading = connect();
  downloading.beginRequest("GET", fileTarget(forAnn), peer::bearer(token()), 0);
  ASSERT_EQ(downloading.readResponseHead().status, 200);
  // Unpairing must reach the open connection as well as the stored queue, and leave Cid's transfer
  // alone.
  app().dispatch(Unpair{"phone-1"}).get();
  EXPECT_TRUE(downloading.waitClosedByServer(5s)) << "the phone's download is cut at once";
  const auto unpaired = state();
  ASSERT_EQ(unpaired->outgoing.size(), 1u);
  EXPECT_EQ(unpaired->outgoing[0].id, forCid);
  EXPECT_EQ(unpaired->devices.size(), 1u);

  app().dispatch(Reset{}).get();
  EXPECT_TRUE(state()->outgoing.empty());
  EXPECT_TRUE(state()->devices.empty());
}

class NetworkCheckedAppTest : public DesktopAppTest {
 protected:
  void SetUp() override {
    DesktopAppTest::SetUp();
    // Without TOLKA_LOOPBACK the controller behaves as on a real network and checks it, while
    // bindAddress in the options still keeps the service on 127.0.0.1.
    environment.set("TOLKA_LOOPBACK", std::nullopt);
    const std::string program = programPath().string();
    // The one rule allows this test program on private networks alone, which leaves Cafe with a
    // problem and Home without one.
    networks.networks = {{"Cafe", 0}, {"Home", 1}};
    networks.ruleTexts = {"v2|Action=Allow|Active=TRUE|Dir=In|Profile=Private|App=" + program};
  }
};

TEST_F(NetworkCheckedAppTest, FirstRunWaitsForTheExplanationThenChecksNetworks) {
  load();
  EXPECT_TRUE(state()->needsFirewallExplanation);
  // Does nothing yet: without TOLKA_LOOPBACK the first run holds the service back until the
  // explanation has been acknowledged.
  app().dispatch(StartIfReady{}).get();
  EXPECT_EQ(state()->status, ReceiverStatus::waiting);

  // Acknowledging also starts the service; no second StartIfReady is needed.
  app().dispatch(AcknowledgeFirewall{}).get();
  EXPECT_TRUE(Settings::load(home / "settings.json", "/default").firewallExplained);
  EXPECT_FALSE(state()->needsFirewallExplanation);
  EXPECT_EQ(state()->addresses, Strings{"192.168.1.20"});
  ASSERT_EQ(call([this] { return broadcaster->log().created.size(); }), 1u);
  EXPECT_FALSE(call([this] { return broadcaster->log().created[0].loopbackOnly; }));
  const NetworkProblem cafe{"Cafe", true, true};
  // The library's first scan publishes too; it must be in before the publications are counted.
  expectState([&](const AppState& s) { return s.networkWarnings == std::vector{cafe} && s.libraryLoaded; },
              "problem shown, nothing else left to publish");

  const int notified = notifications();
  // networkReads goes up when a reading begins, before its result is used. Waiting for more than
  // one gives the earlier readings time to take effect.
  const int reads = networkReads;
  ASSERT_TRUE(waitFor([&](const AppState&) { return networkReads >= reads + 3; })) << "the check repeats";
  EXPECT_EQ(notifications(), notified) << "the same problems again change nothing";

  failNetworkReads = true;
  // Read after the flag is set, so the readings counted from here on fail.
  const int failedFrom = networkReads;
  ASSERT_TRUE(waitFor([&](const AppState&) { return networkReads >= failedFrom + 2; }));
  EXPECT_EQ(state()->networkWarnings, std::vector{cafe}) << "a failed check keeps the problems it had";
  failNetworkReads = false;

  // The warning is identified by its whole value, the network name and both flags. That is why it
  // stays hidden below until one of these changes.
  app().dispatch(PutAsideNetworkWarning{cafe}).get();
  EXPECT_TRUE(state()->networkWarnings.empty());
  const int readsAfter = networkReads;
  ASSERT_TRUE(waitFor([&](const AppState&) { return networkReads >= readsAfter + 2; }));
  EXPECT_TRUE(state()->networkWarnings.empty()) << "a problem put aside stays hidden";

  {
    std::lock_guard lock(networksLock);
    // The private firewall goes off and a block is added for public networks. Cafe's problem keeps
    // the same values in spite of the new cause, so nothing reappears.
    networks.firewallOff = {"Private"};
    networks.ruleTexts.push_back("v2|Action=Block|Active=TRUE|Dir=In|Profile=Public|App=" + programPath().string());
  }
  ASSERT_TRUE(waitFor([&](const AppState&) { return networkReads >= readsAfter + 4; }));
  EXPECT_TRUE(state()->networkWarnings.empty()) << "the same problem through other rules stays hidden";
  {
    std::lock_guard lock(networksLock);
    // A block rule without a Profile applies to all profiles, so with the private firewall on
    // again it hits Home too. Cafe's last flag turns from true to false, which makes it a
    // different problem from the one put aside, and both networks are shown.
    networks.firewallOff.clear();
    networks.ruleTexts.push_back("v2|Action=Block|Active=TRUE|Dir=In|App=" + programPath().string());
  }
  expectState(
      [](const AppState& s) {
        return s.networkWarnings == std::vector{NetworkProblem{"Cafe", true, false}, NetworkProblem{"Home", false, false}};
      },
      "a changed problem is a new problem");
}

TEST_F(NetworkCheckedAppTest, PairingCodeNeedsTheServiceAndFallsBackToLoopback) {
  localAddresses.clear();
  auto o = options();
  load(o);
  app().dispatch(ShowPairingCode{}).get();
  EXPECT_FALSE(state()->pairing.invite) << "refused while the service is not running";
  app().dispatch(AcknowledgeFirewall{}).get();
  EXPECT_TRUE(state()->addresses.empty());
  app().dispatch(ShowPairingCode{}).get();
  ASSERT_TRUE(state()->pairing.invite);
  EXPECT_EQ(state()->pairing.invite->addresses, Strings{"127.0.0.1"});
  EXPECT_EQ(state()->pairing.invite->port, *state()->port);

  // From load on, the engine thread reads this list, so the change is made there. The next
  // ShowPairingCode asks for the addresses anew, without a restart.
  call([this] { localAddresses = {"10.0.0.5", "192.168.7.7"}; });
  app().dispatch(ShowPairingCode{}).get();
  EXPECT_EQ(state()->pairing.invite->addresses, (Strings{"10.0.0.5", "192.168.7.7"}));
  app().dispatch(HidePairingCode{}).get();
  EXPECT_FALSE(state()->pairing.invite);
}

TEST_F(NetworkCheckedAppTest, StartUpEntryFollowsTheSettingUnlessTolkaHomeIsSet) {
  // Removed, because the entry is left alone while it is set. The data then goes to the user's own
  // folders, which the next line points into the test's temporary folder.
  environment.set("TOLKA_HOME", std::nullopt);
  const test::ScopedUserFolders folders(temp.path());
  load();
  EXPECT_EQ(call([this] { return startup->calls; }), std::vector<bool>{true}) << "written at every start";
  app().dispatch(SetStartWithWindows{false}).get();
  EXPECT_EQ(call([this] { return startup->calls; }), (std::vector<bool>{true, false}));
  EXPECT_FALSE(Settings::load(temp / "data" / "Tolka" / "Tolka" / "settings.json", "/default").startWithWindows);
  EXPECT_EQ(state()->settings.saveDir, temp / "Tolka");

  // A save that fails reaches the front end and the caller; the setting stays changed and is not applied.
  const fs::path settingsFile = temp / "data" / "Tolka" / "Tolka" / "settings.json";
  // A directory in the place of settings.json makes the save fail.
  fs::remove(settingsFile);
  fs::create_directory(settingsFile);
  EXPECT_THROW(app().dispatch(SetStartWithWindows{true}).get(), std::exception);
  const std::vector<ShownError> errors = state()->errors;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].title, "Could not save the settings");
  EXPECT_FALSE(errors[0].reason.empty());
  EXPECT_EQ(errors[0].reason.find('\n'), std::string::npos) << "one line";
  EXPECT_TRUE(state()->settings.startWithWindows);
  // Still two calls: the entry is written after a successful save, so the failed one never reached
  // it.
  EXPECT_EQ(call([this] { return startup->calls; }), (std::vector<bool>{true, false}));
}

TEST_F(NetworkCheckedAppTest, StartUpEntryIsLeftAloneWithTolkaHomeOrOnLoopback) {
  // In the second case TOLKA_HOME is not set; where the platform uses these two variables, they
  // keep that case's data inside the temporary folder.
  environment.set("HOME", temp.path().string()).set("XDG_DATA_HOME", (temp / "data").string());
  const std::pair<bool, bool> cases[] = {{true, false}, {false, true}};  // TOLKA_HOME set, TOLKA_LOOPBACK=1
  // Either setting alone must be enough to leave the entry untouched, so the cases set one at a
  // time.
  for (const auto& [tolkaHome, loopback] : cases) {
    SCOPED_TRACE(std::string(tolkaHome ? "TOLKA_HOME" : "TOLKA_LOOPBACK"));
    environment.set("TOLKA_HOME", tolkaHome ? std::optional(home.string()) : std::nullopt)
        .set("TOLKA_LOOPBACK", loopback ? std::optional<std::string>("1") : std::nullopt);
    load();
    app().dispatch(SetStartWithWindows{false}).get();
    EXPECT_TRUE(call([this] { return startup->calls; }).empty());
    app().dispatch(Quit{}).get();
    unload();
  }
}

// Failures wait in the snapshot for a front end to show them: the newest few, numbered in order.
TEST_F(DesktopAppTest, FailedCommandsLeaveTheirNewestErrorsNumbered) {
  load();
  // Three more failures than are kept, so the errors numbered 1 to 3 are dropped and the list
  // begins at 4.
  const std::size_t failures = DesktopApp::keptEffects + 3;
  for (std::size_t index = 0; index < failures; ++index) {
    // The failure reaches the caller through the future and also stays in the state. The file does
    // not exist either, but the phone is what the reason names.
    EXPECT_THROW(app().dispatch(SendToPhone{"no-such-phone", {home / "a.txt"}}).get(), std::runtime_error);
  }
  const std::vector<ShownError> errors = state()->errors;
  ASSERT_EQ(errors.size(), DesktopApp::keptEffects);
  EXPECT_EQ(errors.back().number, failures);
  for (std::size_t index = 1; index < errors.size(); ++index) EXPECT_EQ(errors[index].number, errors[index - 1].number + 1);
  EXPECT_EQ(errors.back().title, "Could not queue the files");
  EXPECT_EQ(errors.back().reason, "The phone is no longer paired");
}

TEST_F(DesktopAppTest, ActionsFromAnyThreadRunOnTheEngine) {
  load();
  ASSERT_TRUE(waitFor([](const AppState& s) { return s.libraryLoaded; })) << "nothing else left to publish";
  const std::thread::id engine = call([] { return std::this_thread::get_id(); });
  // Engine thread only; shared with the listener, which also hears the quit at the end.
  auto notifiedOn = std::make_shared<std::vector<std::thread::id>>();
  call([&] { app().listen([notifiedOn](const auto&) { notifiedOn->push_back(std::this_thread::get_id()); }); });
  // The first command is not waited for. Both come from one thread and run in that order, so the
  // guide ends up open.
  std::thread foreign([this] {
    app().dispatch(CloseGuide{});
    app().dispatch(OpenGuide{}).get();
  });
  foreign.join();
  EXPECT_TRUE(state()->guideOpen);
  // Copied on the engine thread, which is where the listener adds to it.
  const auto threads = call([&] { return *notifiedOn; });
  ASSERT_FALSE(threads.empty());
  for (const std::thread::id& id : threads) EXPECT_EQ(id, engine);
  EXPECT_TRUE(published()->guideOpen);
}

TEST_F(DesktopAppTest, BurstsOfChangesArePublishedAtMostOncePerIntervalAndTheLastChangeArrives) {
  DesktopOptions slow = options();
  slow.timings.publishInterval = 200ms;
  load(slow);
  ASSERT_TRUE(waitFor([](const AppState& s) { return s.libraryLoaded; }));
  auto publishedAt = std::make_shared<std::vector<Clock::time_point>>();
  call([&] { app().listen([publishedAt](const auto&) { publishedAt->push_back(Clock::now()); }); });
  // 20 rounds of two commands and one last OpenGuide give 41 changes. Waiting for each command
  // keeps them in separate turns, so the limit on publishing is what holds the number of snapshots
  // down.
  for (int round = 0; round < 20; ++round) {
    app().dispatch(OpenGuide{}).get();
    app().dispatch(CloseGuide{}).get();
  }
  app().dispatch(OpenGuide{}).get();
  ASSERT_TRUE(test::eventually([&] { return published()->guideOpen; }, 5s, 10ms)) << "the last change is published";
  const auto times = call([&] { return *publishedAt; });
  EXPECT_LT(times.size(), 41u) << "41 changes, fewer snapshots";
  for (std::size_t index = 1; index < times.size(); ++index) {
    EXPECT_GE(times[index] - times[index - 1], 200ms) << "snapshot " << index;
  }
}

TEST_F(DesktopAppTest, LogTellsWhatHappenedWithoutSecrets) {
  core::LogOptions logging;
  logging.folder = home / "logs";
  // Set before load, so that the start of the controller is logged as well.
  core::configureLogging(logging);
  broadcaster = std::make_shared<testing::RecordingBroadcaster>("Avahi daemon not running");
  pairBeforeLoad("phone-1", "Ann's phone");
  load();
  app().dispatch(StartIfReady{}).get();
  sendFiles("transfer-1", {{"a", "report.pdf", "pdf bytes"}});
  expectState([](const AppState& s) { return !s.incoming.empty() && s.incoming[0].stage == TransferStage::finished; },
              "received");
  EXPECT_EQ(connect().request("GET", "/v1/outbox", peer::bearer("not-a-token")).status, 401);
  app().dispatch(ShowPairingCode{}).get();
  const std::string secret = state()->pairing.invite->secret;
  app().dispatch(Quit{}).get();
  // Flushed so that the file holds the last lines before it is read. The default options then end
  // logging into this test's folder.
  core::flushLogs();
  core::configureLogging({});

  const std::string log = core::readFile(home / "logs" / "tolka.log");
  // Line by line, in patterns both of gtest's regular expression forms read (Windows has the
  // simple one: no brackets, and POSIX's has no \d).
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    // Windows ends lines with CR LF.
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  using ::testing::AllOf;
  using ::testing::Contains;
  using ::testing::ContainsRegex;
  using ::testing::EndsWith;
  using ::testing::HasSubstr;
  // The 9 is the size of the file: "pdf bytes" has nine characters.
  EXPECT_THAT(lines, Contains(AllOf(HasSubstr(" tolka["), EndsWith("] info  transfers   files of transfer-1: \"report.pdf\" 9"))));
  EXPECT_THAT(lines, Contains(ContainsRegex("finished transfer-1 from \"Ann's phone\": 1 file")));
  EXPECT_THAT(lines, Contains(ContainsRegex("GET /v1/outbox 401 unauthorized .+ ms from 127\\.0\\.0\\.1")));
  EXPECT_THAT(log, ::testing::HasSubstr("not announced: Avahi daemon not running"));
  EXPECT_EQ(log.find(token()), std::string::npos) << "no token";
  EXPECT_EQ(log.find(core::hashToken(token())), std::string::npos) << "no token hash";
  EXPECT_EQ(log.find(secret), std::string::npos) << "no pairing secret";
  EXPECT_TRUE(test::ownerOnly(home / "logs" / "tolka.log"));
}

// Without a paired phone and with no saved settings the guide opens by itself. Closing it is
// remembered in guideSeen, yet OpenGuide can still bring it up.
TEST_F(DesktopAppTest, GuideOpensForANewUserUntilClosed) {
  load();
  EXPECT_TRUE(state()->guideOpen);
  app().dispatch(CloseGuide{}).get();
  EXPECT_FALSE(state()->guideOpen);
  EXPECT_TRUE(Settings::load(home / "settings.json", "/default").guideSeen);
  app().dispatch(OpenGuide{}).get();
  EXPECT_TRUE(state()->guideOpen);
}

// No settings are saved here either, so the paired phone alone keeps the guide closed.
TEST_F(DesktopAppTest, GuideStaysClosedOnceAPhoneIsPaired) {
  pairBeforeLoad("phone-1", "Ann's phone");
  load();
  EXPECT_FALSE(state()->guideOpen);
}

}  // namespace
}  // namespace tolka::desktop
