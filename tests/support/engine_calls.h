#pragma once
// An engine thread for tests, and calls from the test thread into it that wait for the result.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace tolka::test {

// Runs an operation on the engine thread and waits for its result. The promise is this thread's,
// so a failure is let go here once caught: ThreadSanitizer cannot see the count the C++ library
// keeps of an exception, and would take its release on the engine thread for a race.
template <class T>
T runOn(boost::asio::io_context& io, boost::asio::awaitable<T> operation) {
  std::promise<T> promise;
  std::future<T> result = promise.get_future();
  if constexpr (std::is_void_v<T>) {
    boost::asio::co_spawn(io, std::move(operation), [&promise](std::exception_ptr error) {
      error ? promise.set_exception(std::move(error)) : promise.set_value();
    });
  } else {
    boost::asio::co_spawn(io, std::move(operation), [&promise](std::exception_ptr error, T value) {
      error ? promise.set_exception(std::move(error)) : promise.set_value(std::move(value));
    });
  }
  return result.get();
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
