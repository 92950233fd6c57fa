#pragma once
// A real receiver on 127.0.0.1 with a free port, run on its own engine thread, and one paired
// phone whose token the tests use.
#include "core/async/one_shot.h"
#include "core/receiver/receiver.h"
#include "peer/client.h"
#include "tests/support/engine_calls.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace tolka::test {

class ReceiverFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <class T>
  T run(boost::asio::awaitable<T> operation) {
    return engine_.run(std::move(operation));
  }
  template <class F>
  auto call(F function) {
    return engine_.call(std::move(function));
  }

  virtual core::ReceiverOptions options() const;
  // A receiver keeping its files in `home` (a fresh folder when not given).
  std::unique_ptr<core::TolkaReceiver> makeReceiver(std::uint16_t preferredPort,
                                                    const std::filesystem::path& home);
  std::unique_ptr<core::TolkaReceiver> makeReceiver(std::uint16_t preferredPort) {
    return makeReceiver(preferredPort, dir_ / core::randomId());
  }
  // Stops the receiver and starts a new one on the same folders, as after a restart.
  void restart();
  // Pairs another phone and returns its token.
  std::string pairPhone(const std::string& id);
  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path saveDir() const { return home() / "Tolka"; }
  peer::Connection connect();
  // A whole request on a new connection. The engine serves connections in the order their bytes
  // arrive, so by its answer whatever was written before on other connections has been read and
  // handled up to its next wait.
  void serverCaughtUp();
  // The test's phone unless another phone's token is given.
  peer::Headers auth(const std::string& phoneToken = {}) const;

  core::TolkaReceiver& receiver() { return *receiver_; }

  // The phones the receiver asked the user about so far, and the answer to the latest question.
  std::vector<core::DeviceInfo> askedToApprove();
  void answerPairing(bool approve);
  // Waits until the receiver has asked about `count` phones.
  void waitUntilAsked(std::size_t count);
  // Every event the receiver raised so far, in order.
  std::vector<core::ReceiverEvent> events();
  // The events of one kind, in order.
  template <class Event>
  std::vector<Event> eventsOf() {
    std::vector<Event> found;
    for (const core::ReceiverEvent& e : events()) {
      if (const auto* event = std::get_if<Event>(&e)) found.push_back(*event);
    }
    return found;
  }
  const std::string& token() const { return token_; }

 private:
  // A receiver on home(), its events recorded; the first one also pairs the test's phone.
  void startReceiver();

  EngineThread engine_;
  TempDir dir_;
  std::unique_ptr<core::TolkaReceiver> receiver_;
  core::EventChannel<core::ReceiverEvent>::Subscription subscription_;
  std::string token_;
  // Touched on the engine thread only.
  std::vector<core::DeviceInfo> asked_;
  std::vector<std::shared_ptr<core::OneShot<bool>>> answers_;  // the latest question last
  std::vector<core::ReceiverEvent> events_;
};

}  // namespace tolka::test
