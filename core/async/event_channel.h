#pragma once
// A multi-subscriber channel of events. Delivery is asynchronous (posted to the executor, so a
// listener never runs inside the step that raised the event) and ordered per listener.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>

#include <functional>
#include <list>
#include <memory>
#include <utility>

namespace tolka::core {

template <class Event>
class EventChannel {
 public:
  using Listener = std::function<void(const Event&)>;

  // Ends the listening when destroyed.
  class Subscription {
   public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<Listener> listener) : listener_(std::move(listener)) {}

   private:
    std::shared_ptr<Listener> listener_;
  };

  explicit EventChannel(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

  [[nodiscard]] Subscription subscribe(Listener listener) {
    auto shared = std::make_shared<Listener>(std::move(listener));
    listeners_.push_back(shared);
    return Subscription(std::move(shared));
  }

  // Taken by value: an event can be large (every file of a finished transfer), and the caller's
  // temporary is moved, not copied.
  void emit(Event event) {
    auto shared = std::make_shared<const Event>(std::move(event));
    for (auto it = listeners_.begin(); it != listeners_.end();) {
      if (it->expired()) {
        it = listeners_.erase(it);
        continue;
      }
      boost::asio::post(executor_, [weak = *it, shared] {
        if (auto listener = weak.lock()) (*listener)(*shared);
      });
      ++it;
    }
  }

 private:
  boost::asio::any_io_executor executor_;
  std::list<std::weak_ptr<Listener>> listeners_;
};

}  // namespace tolka::core
