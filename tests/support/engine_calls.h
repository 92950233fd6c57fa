#pragma once
// Calls from a test thread into an engine thread running `io`, waiting for the result.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <memory>

namespace tolka::test {

// Runs an operation on the engine thread and waits for its result.
template <class T>
T runOn(boost::asio::io_context& io, boost::asio::awaitable<T> operation) {
  return boost::asio::co_spawn(io, std::move(operation), boost::asio::use_future).get();
}

// Runs a plain function on the engine thread and waits for its result.
template <class F>
auto callOn(boost::asio::io_context& io, F function) {
  // Wrapped in a lambda: Asio would take a bare packaged_task for a completion token.
  auto task = std::make_shared<std::packaged_task<decltype(function())()>>(std::move(function));
  auto result = task->get_future();
  boost::asio::post(io, [task] { (*task)(); });
  return result.get();
}

}  // namespace tolka::test
