/*
 * Runs a real receiver on an engine thread and lets the test thread drive it. SetUp starts the
 * engine before the receiver, whose coroutines run on it. Callbacks append events, questions and
 * answers to vectors on the engine thread, and the test reads or changes those through call().
 * Approval questions stay open until answerPairing or TearDown answers them.
 */
#include "tests/support/receiver_fixture.h"

#include "core/protocol.h"
#include "tests/support/eventually.h"

namespace tolka::test {

namespace fs = std::filesystem;

void ReceiverFixture::SetUp() {
  engine_.start();
  startReceiver();
}

void ReceiverFixture::startReceiver() {
  // Port 0 lets the system pick a free port, so a restart may land on another one; connect() asks
  // the receiver for it each time.
  receiver_ = makeReceiver(0, home());
  subscription_ = receiver_->events().subscribe([this](const core::ReceiverEvent& e) { events_.push_back(e); });
  // Not yet started, so the store is still the test thread's to change.
  if (token_.empty()) token_ = receiver_->pairing().store().add({"phone-1", "Test phone", "android"}).second;
  run(receiver_->start());
}

// token_ survives the restart, so the phone is not added again and must be found in the
// devices.json under home().
void ReceiverFixture::restart() {
  run(receiver_->stop());
  startReceiver();
}

std::string ReceiverFixture::pairPhone(const std::string& id) {
  return call([this, id] { return receiver_->pairing().store().add({id, "Phone " + id, "ios"}).second; });
}

void ReceiverFixture::TearDown() {
  // Questions nobody answered would keep the engine busy.
  call([this] {
    for (const auto& answer : answers_) answer->set(false);
  });
  // The receiver stops and goes while the engine still runs, since run() needs that thread.
  run(receiver_->stop());
  receiver_.reset();
  engine_.stop();
}

core::ReceiverOptions ReceiverFixture::options() const { return {}; }

std::unique_ptr<core::TolkaReceiver> ReceiverFixture::makeReceiver(std::uint16_t preferredPort,
                                                                 const fs::path& home) {
  core::ReceiverOptions o = options();
  o.preferredPort = preferredPort;
  const auto approve = [this](core::DeviceInfo info) -> boost::asio::awaitable<bool> {
    asked_.push_back(info);
    // The coroutine keeps its own shared_ptr, as answers_ may reallocate while it waits. No answer
    // within the hour counts as a refusal.
    auto answer = answers_.emplace_back(std::make_shared<core::OneShot<bool>>(engine_.executor()));
    co_return (co_await answer->wait(std::chrono::hours(1))).value_or(false);
  };
  return std::make_unique<core::TolkaReceiver>(
      engine_.executor(), boost::asio::ip::address_v4::loopback(), approve,
      core::PairedDeviceStore::load(home / "devices.json"),
      core::ReceiverIdentity::loadOrCreate(home / "identity.json"), "Test computer", home / "outbox",
      home / "Tolka", o);
}

std::vector<core::DeviceInfo> ReceiverFixture::askedToApprove() {
  return call([this] { return asked_; });
}

void ReceiverFixture::answerPairing(bool approve) {
  // Needs a question already asked, as back() on an empty vector is undefined; call waitUntilAsked
  // first.
  call([this, approve] { answers_.back()->set(approve); });
}

void ReceiverFixture::waitUntilAsked(std::size_t count) {
  eventually([&] { return askedToApprove().size() >= count; }, std::chrono::seconds(10), std::chrono::milliseconds(5));
  ASSERT_GE(askedToApprove().size(), count) << "the receiver never asked for approval";
}

std::vector<core::ReceiverEvent> ReceiverFixture::events() {
  return call([this] { return events_; });
}

peer::Headers ReceiverFixture::auth(const std::string& phoneToken) const {
  return peer::bearer(phoneToken.empty() ? token_ : phoneToken);
}

void ReceiverFixture::serverCaughtUp() { ASSERT_EQ(connect().request("GET", "/v1/info").status, 200); }

peer::Connection ReceiverFixture::connect() {
  return peer::Connection("127.0.0.1", receiver_->port(), receiver_->identity().fingerprint,
                          std::chrono::seconds(20));
}

}  // namespace tolka::test
