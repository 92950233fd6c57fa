#pragma once
// Something that happens once and can be awaited by any number of waiters, before or after.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tolka::core {

class Signal {
 public:
  explicit Signal(boost::asio::any_io_executor executor)
      : timer_(std::move(executor), boost::asio::steady_timer::time_point::max()) {}

  void set() {
    done_ = true;
    timer_.cancel();
  }
  bool isSet() const { return done_; }

  boost::asio::awaitable<void> wait() {
    while (!done_) co_await timer_.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }

 private:
  boost::asio::steady_timer timer_;
  bool done_ = false;
};

}  // namespace tolka::core
