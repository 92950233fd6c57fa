/*
 * Checks that emit() only queues an event on the executor, and that listeners run once the
 * io_context does, as long as their subscription object is alive.
 */
#include "core/async/event_channel.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolka::core {
namespace {

TEST(EventChannel, DeliversLaterInOrderToEverySubscriber) {
  boost::asio::io_context io;
  EventChannel<int> channel(io.get_executor());
  std::vector<std::string> seen;
  auto first = channel.subscribe([&](int e) { seen.push_back("a" + std::to_string(e)); });
  auto second = channel.subscribe([&](int e) { seen.push_back("b" + std::to_string(e)); });
  channel.emit(1);
  channel.emit(2);
  EXPECT_TRUE(seen.empty()) << "a listener must not run inside the step that raised the event";
  io.run();
  // Delivery goes event by event, and within an event in order of subscription.
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
}

TEST(EventChannel, EndedSubscriptionsAndLateSubscribersMissEvents) {
  boost::asio::io_context io;
  EventChannel<int> channel(io.get_executor());
  std::vector<int> kept, dropped, late;
  auto keep = channel.subscribe([&](int e) { kept.push_back(e); });
  {
    auto drop = channel.subscribe([&](int e) { dropped.push_back(e); });
    channel.emit(1);
  }
  // Subscribed after emit(1) but before anything is delivered: who receives an event is settled at
  // emit(), while a subscription ended since then, such as drop, is skipped at delivery.
  auto lateSubscription = channel.subscribe([&](int e) { late.push_back(e); });
  channel.emit(2);
  io.run();
  EXPECT_EQ(kept, (std::vector<int>{1, 2}));
  EXPECT_TRUE(dropped.empty());
  EXPECT_EQ(late, (std::vector<int>{2}));
}

}  // namespace
}  // namespace tolka::core
