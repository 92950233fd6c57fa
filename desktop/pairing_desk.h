#pragma once
// Pairing as the user sees it: the code on screen, the phone that asks and waits for the answer
// (declined when none comes in time) and the phone that has just paired. Lives on the engine
// thread, like the controller that owns it.
#include "core/async/one_shot.h"
#include "core/receiver.h"
#include "desktop/app_state.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolka::desktop {

class PairingDesk {
 public:
  // changed: what the overlay shows has changed; asked: a phone waits for an answer, so the window
  // comes forward.
  PairingDesk(boost::asio::any_io_executor executor, core::TolkaReceiver& receiver,
              std::chrono::steady_clock::duration approvalLimit, std::function<void()> changed,
              std::function<void()> asked);
  PairingDesk(const PairingDesk&) = delete;
  PairingDesk& operator=(const PairingDesk&) = delete;

  // The service's question: true when the user said "Pair" within the limit.
  boost::asio::awaitable<bool> ask(core::DeviceInfo device);
  // Answers the pending question, if any and not yet answered.
  void answer(bool approve);
  // A fresh code for these addresses (127.0.0.1 when there are none).
  void showCode(const std::vector<std::string>& addresses);
  void hideCode();
  void dismissJustPaired();
  void paired(const core::DevicePaired& event);

  Pairing shown() const;

 private:
  struct Request {
    Request(core::DeviceInfo device, boost::asio::any_io_executor executor)
        : device(std::move(device)), answer(std::move(executor)) {}
    core::DeviceInfo device;
    core::OneShot<bool> answer;  // completed at most once
  };

  boost::asio::any_io_executor executor_;
  core::TolkaReceiver& receiver_;
  std::chrono::steady_clock::duration approvalLimit_;
  std::function<void()> changed_;
  std::function<void()> asked_;
  std::optional<core::PairingInvite> invite_;
  std::shared_ptr<Request> request_;
  std::optional<std::string> justPaired_;
  // Waits that end after the desk is gone check this first.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace tolka::desktop
