#pragma once
// An engine thread for tests, and calls from the test thread into it that wait for the result.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <memory>
#include <optional>
#include <thread>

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

// An io_context run on a thread of its own between start() and stop().
class EngineThread {
 public:
  EngineThread() = default;
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;
  ~EngineThread() { stop(); }

  void start() {
    work_.emplace(io_.get_executor());
    thread_ = std::thread([this] { io_.run(); });
  }
  // Lets the engine run out of work and waits for its thread.
  void stop() {
    work_.reset();
    if (thread_.joinable()) thread_.join();
  }

  boost::asio::io_context::executor_type executor() { return io_.get_executor(); }

  template <class T>
  T run(boost::asio::awaitable<T> operation) {
    return runOn(io_, std::move(operation));
  }
  template <class F>
  auto call(F function) {
    return callOn(io_, std::move(function));
  }

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::thread thread_;
};

}  // namespace tolka::test
