#pragma once
// The service's parts without a server: the engine runs on the test's own thread, so a test
// decides what has happened before its next step; a pool of its own, which a test may hold busy;
// one paired phone; and the events the parts raise.
#include "core/protocol.h"
#include "core/receiver/service_context.h"
#include "tests/support/temp_dir.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace tolka::test {

// An operation started on the engine: whether it ended, and how.
template <class T>
struct Started {
  bool ended = false;
  std::exception_ptr failure;
  std::optional<T> result;
};
template <>
struct Started<void> {
  bool ended = false;
  std::exception_ptr failure;
};

// The error code of an HttpError failure; "(none)" without failure, the message of any other.
inline std::string codeOf(const std::exception_ptr& failure) {
  if (!failure) return "(none)";
  try {
    std::rethrow_exception(failure);
  } catch (const core::HttpError& e) {
    return e.code;
  } catch (const std::exception& e) {
    return e.what();
  }
}

class ServiceParts {
 public:
  explicit ServiceParts(std::size_t poolThreads = 2, core::ReceiverOptions options = {})
      : pool_(poolThreads),
        devices_(core::PairedDeviceStore::load(dir_ / "devices.json")),
        events_(io_.get_executor()),
        service_{io_.get_executor(), pool_, devices_, events_, std::move(options)},
        phone_(devices_.add({"phone-1", "Phone", "android"}).first),
        subscription_(events_.subscribe([this](const core::ReceiverEvent& event) { seen_.push_back(event); })) {}
  ~ServiceParts() { pool_.join(); }

  const core::ServiceContext& service() const { return service_; }
  const core::PairedDevice& phone() const { return phone_; }
  core::PairedDevice pairAnother(const std::string& id) { return devices_.add({id, "Other", "ios"}).first; }
  const TempDir& dir() const { return dir_; }

  // Starts an operation on the engine at its next step, after those started before it; from then
  // on it goes as far as it can at each step. It keeps the references it was given: they must
  // outlive it, not be temporaries of the call.
  template <class T>
  std::shared_ptr<Started<T>> start(boost::asio::awaitable<T> operation) {
    auto started = std::make_shared<Started<T>>();
    boost::asio::co_spawn(io_, std::move(operation), [started](std::exception_ptr failure, auto... result) {
      started->ended = true;
      started->failure = failure;
      if constexpr (sizeof...(result) > 0) {
        if (!failure) started->result.emplace(std::move(result)...);
      }
    });
    return started;
  }
  // Runs an operation to its end: its result, or its failure thrown here.
  template <class T>
  T run(boost::asio::awaitable<T> operation) {
    const auto started = start(std::move(operation));
    const bool ended = until([&] { return started->ended; });
    if (!ended) throw std::runtime_error("the operation never ended");
    if (started->failure) std::rethrow_exception(started->failure);
    if constexpr (!std::is_void_v<T>) return std::move(*started->result);
  }
  // Runs whatever the engine has ready now, without waiting for the pool.
  void step() {
    io_.restart();
    io_.poll();
  }
  // Runs the engine, waiting for the pool, until condition holds; whether it did within seconds.
  template <class Condition>
  bool until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (step(); !condition(); step()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      io_.restart();
      io_.run_one_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The events of one kind raised so far, in order.
  template <class Event>
  std::vector<Event> eventsOf() {
    step();
    std::vector<Event> found;
    for (const core::ReceiverEvent& e : seen_) {
      if (const auto* event = std::get_if<Event>(&e)) found.push_back(*event);
    }
    return found;
  }

 private:
  TempDir dir_;
  boost::asio::io_context io_;
  boost::asio::thread_pool pool_;
  core::PairedDeviceStore devices_;
  core::EventChannel<core::ReceiverEvent> events_;
  core::ServiceContext service_;
  core::PairedDevice phone_;
  std::vector<core::ReceiverEvent> seen_;
  core::EventChannel<core::ReceiverEvent>::Subscription subscription_;
};

// Holds one thread of a pool until opened (at the latest when it goes): with a pool of one
// thread, all work handed to the pool afterwards waits behind it, in order.
class PoolGate {
 public:
  explicit PoolGate(boost::asio::thread_pool& pool) {
    boost::asio::post(pool, [opened = opened_.get_future().share()] { opened.wait(); });
  }
  ~PoolGate() { open(); }
  PoolGate(const PoolGate&) = delete;
  PoolGate& operator=(const PoolGate&) = delete;

  void open() {
    if (!isOpen_) opened_.set_value();
    isOpen_ = true;
  }

 private:
  std::promise<void> opened_;
  bool isOpen_ = false;
};

}  // namespace tolka::test
