/*
 * Runs a controller on an engine thread inside the test process and sends its service real
 * requests over loopback, as a paired phone would. SetUp prepares the environment and the engine;
 * load then creates the controller on that thread and registers a listener that counts
 * notifications and keeps the newest snapshot. Requests read the port from the controller's state,
 * so they work once the service has started. Those that need a paired phone carry the token left
 * by pairBeforeLoad. Quit goes before the controller is dropped, and that happens on the engine
 * thread too, before the engine stops.
 */
#include "tests/desktop/desktop_app_fixture.h"

#include "core/digest.h"
#include "tests/support/eventually.h"

namespace tolka::desktop::testing {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The log is shared with the broadcaster, so a test can still read the counts after the controller
// has destroyed its advertisement.
class RecordingAdvertisement : public Advertisement {
 public:
  using Stage = RecordingBroadcaster::Stage;
  RecordingAdvertisement(std::shared_ptr<RecordingBroadcaster::Log> log, std::optional<std::string> failure,
                         Stage failAt)
      : log_(std::move(log)), failure_(std::move(failure)), failAt_(failAt) {}
  asio::awaitable<void> prepare() override {
    failAt(Stage::prepare);
    co_return;
  }
  asio::awaitable<void> start() override {
    failAt(Stage::start);
    ++log_->started;
    co_return;
  }
  asio::awaitable<void> stop() override {
    // Counted before the possible failure, unlike in start: stopped counts attempts, started
    // counts successes.
    ++log_->stopped;
    failAt(Stage::stop);
    co_return;
  }

 private:
  void failAt(Stage stage) const {
    if (failure_ && failAt_ == stage) throw AdvertiseError(*failure_);
  }

  std::shared_ptr<RecordingBroadcaster::Log> log_;
  std::optional<std::string> failure_;
  Stage failAt_;
};

}  // namespace

std::unique_ptr<Advertisement> RecordingBroadcaster::create(asio::any_io_executor, ServiceDescription service) {
  log_->created.push_back(std::move(service));
  return std::make_unique<RecordingAdvertisement>(log_, failure_, failAt_);
}

void DesktopAppFixture::SetUp() {
  environment.set("TOLKA_HOME", home.string()).set("TOLKA_LOOPBACK", "1");
  engine_.start();
}

void DesktopAppFixture::TearDown() {
  // Null when the test never loaded a controller or has already unloaded it.
  if (app_) {
    // A second quit does nothing.
    app_->dispatch(Quit{}).get();
    call([this] { app_.reset(); });
  }
  engine_.stop();
}

DesktopOptions DesktopAppFixture::options() {
  DesktopOptions o;
  o.receiver.preferredPort = 0;
  o.receiver.progressInterval = 0ms;  // every piece of an upload is reported
  o.timings.staleSweep = 100ms;
  // Long enough for a busy machine to look at an entry before its timer removes it.
  o.timings.staleAfter = 2500ms;
  o.timings.networkCheck = 100ms;
  o.timings.finishedRemoval = 1500ms;
  o.timings.cancelledRemoval = 1000ms;
  o.timings.approvalLimit = 3s;
  o.timings.libraryDebounce = 50ms;
  // A snapshot per engine turn: what a test reads after settle() has been published.
  o.timings.publishInterval = 0ms;
  o.broadcaster = broadcaster;
  o.startup = startup;
  o.readNetworks = [this] {
    // Counted before the failure check, so a test can wait for failing readings as well.
    ++networkReads;
    if (failNetworkReads) throw std::runtime_error("the firewall settings cannot be read");
    std::lock_guard lock(networksLock);
    return networks;
  };
  o.localAddresses = [this] { return localAddresses; };
  o.bindAddress = asio::ip::address_v4::loopback();
  return o;
}

void DesktopAppFixture::load(DesktopOptions options) {
  app_ = call([&] { return DesktopApp::load(engine_.executor(), std::move(options)); });
  call([this] {
    app_->listen([this](const std::shared_ptr<const AppState>& state) {
      // The count runs on across restarts, so tests compare it with an earlier value.
      ++notifications_;
      published_ = state;
    });
  });
}

void DesktopAppFixture::restart() {
  app_->dispatch(Quit{}).get();
  unload();
  // Starts from fresh default options; changes a test made to the ones it loaded earlier are not
  // carried over.
  load();
}

void DesktopAppFixture::unload() {
  call([this] { app_.reset(); });
}

bool DesktopAppFixture::waitFor(const std::function<bool(const AppState&)>& condition, std::chrono::milliseconds limit) {
  return test::eventually([&] { return condition(*state()); }, limit, 10ms);
}

std::string DesktopAppFixture::pairBeforeLoad(const std::string& id, const std::string& name) {
  auto store = core::PairedDeviceStore::load(home / "devices.json");
  // A second pairing replaces token_, so requests speak for the phone paired last.
  token_ = store.add({id, name, "android"}).second;
  return token_;
}

peer::Connection DesktopAppFixture::connect() {
  const auto port = state()->port;
  if (!port) throw std::runtime_error("the service is not listening");
  return peer::Connection("127.0.0.1", *port, core::ReceiverIdentity::loadOrCreate(home / "identity.json").fingerprint,
                          20s);
}

peer::Response DesktopAppFixture::manifest(const std::string& transferId, const std::vector<File>& files) {
  return connect().request("PUT", test::transferTarget(transferId), peer::bearer(token_), test::manifestBody(files));
}

peer::Response DesktopAppFixture::upload(const std::string& transferId, const File& file, std::size_t bytes) {
  // Sends from offset 0; a count below the file's size leaves the upload unfinished.
  return connect().request("PUT", test::uploadTarget(transferId, file.id, 0), peer::bearer(token_),
                           std::string_view(file.content).substr(0, bytes));
}

peer::Response DesktopAppFixture::complete(const std::string& transferId, const File& file) {
  return connect().request("POST", test::completeTarget(transferId, file.id), peer::bearer(token_),
                           test::completeBody(core::sha256Hex(file.content)));
}

void DesktopAppFixture::sendFiles(const std::string& transferId, const std::vector<File>& files) {
  // A failed ASSERT leaves this function but not the test that called it.
  ASSERT_EQ(manifest(transferId, files).status, 200);
  for (const File& file : files) {
    ASSERT_EQ(upload(transferId, file, file.content.size()).status, 200);
    const peer::Response done = complete(transferId, file);
    ASSERT_EQ(done.status, 200) << done.body;
  }
}

std::future<peer::Response> DesktopAppFixture::pairInBackground(const std::string& secret) {
  // The body is built here and moved into the task, which may outlive the secret's reference. A
  // future from std::async waits in its destructor, so the request must end before the test can.
  return std::async(std::launch::async, [this, text = test::pairBody(secret, "Ben's phone")] {
    return connect().request("POST", "/v1/pair", {}, text);
  });
}

}  // namespace tolka::desktop::testing
