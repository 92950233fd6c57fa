#pragma once
// A value that arrives once, awaited with a time limit. The producer may finish after the waiter
// gave up; its late value is then ignored.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <optional>

namespace tolka::core {

template <class T>
class OneShot {
 public:
  explicit OneShot(boost::asio::any_io_executor executor) : timer_(std::move(executor)) {}

  void set(T value) {
    if (value_) return;
    value_ = std::move(value);
    timer_.cancel();
  }

  // The value, or none when the limit passed first.
  boost::asio::awaitable<std::optional<T>> wait(std::chrono::steady_clock::duration limit) {
    if (!value_) {
      timer_.expires_after(limit);
      co_await timer_.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    }
    co_return value_;
  }

 private:
  boost::asio::steady_timer timer_;
  std::optional<T> value_;
};

}  // namespace tolka::core
