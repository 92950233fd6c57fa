// The pairing part on its own, without a server: what the user's answer, or its failure, makes of
// a phone that knows the secret.
#include "core/receiver/pairing_desk.h"

#include "tests/support/temp_dir.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace tolka::core {
namespace {

namespace asio = boost::asio;

// The answer the user gives; a failure stands for a question that could not be asked.
enum class Answer { yes, no, fails };

struct Outcome {
  std::optional<std::string> refused;  // the error code, when refused
  std::size_t paired = 0;              // phones in the store afterwards
  std::size_t announced = 0;           // DevicePaired events
};

Outcome pairWith(Answer answer) {
  const test::TempDir dir;
  asio::io_context io;
  EventChannel<ReceiverEvent> events(io.get_executor());
  std::vector<ReceiverEvent> seen;
  const auto subscription = events.subscribe([&seen](const ReceiverEvent& event) { seen.push_back(event); });
  const auto approve = [answer](DeviceInfo) -> asio::awaitable<bool> {
    if (answer == Answer::fails) throw std::runtime_error("no one to ask");
    co_return answer == Answer::yes;
  };
  PairingDesk desk(io.get_executor(), approve, PairedDeviceStore::load(dir.path() / "devices.json"), events, {});
  Outcome outcome;
  const std::string secret = desk.newInvite();
  asio::co_spawn(io, desk.pair(secret, {"phone-7", "Phone", "android"}), [&outcome](std::exception_ptr failure, auto) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const HttpError& e) {
      outcome.refused = e.code;
    }
  });
  io.run();
  outcome.paired = desk.store().devices().size();
  outcome.announced = static_cast<std::size_t>(
      std::count_if(seen.begin(), seen.end(), [](const ReceiverEvent& e) { return std::holds_alternative<DevicePaired>(e); }));
  return outcome;
}

TEST(PairingDeskTest, OnlyAYesPairs) {
  const Outcome yes = pairWith(Answer::yes);
  EXPECT_FALSE(yes.refused);
  EXPECT_EQ(yes.paired, 1u);
  EXPECT_EQ(yes.announced, 1u);
  for (const Answer answer : {Answer::no, Answer::fails}) {
    const Outcome refused = pairWith(answer);
    EXPECT_EQ(refused.refused, "declined");
    EXPECT_EQ(refused.paired, 0u);
    EXPECT_EQ(refused.announced, 0u);
  }
}

}  // namespace
}  // namespace tolka::core
