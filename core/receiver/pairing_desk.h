#pragma once
// The phones paired with this computer, and how a new one pairs: the one-time invitation's
// secret, its tries and lifetime, and the user's approval, one phone at a time.
#include "core/async/event_channel.h"
#include "core/device_store.h"
#include "core/receiver/receiver_options.h"
#include "core/receiver_events.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tolka::core {

class PairingDesk {
 public:
  PairingDesk(boost::asio::any_io_executor executor, ApprovePairing approve, PairedDeviceStore store,
              EventChannel<ReceiverEvent>& events, const ReceiverOptions& options);

  const PairedDeviceStore& store() const { return store_; }
  PairedDeviceStore& store() { return store_; }

  // The secret of a new one-time invitation; the previous one stops working.
  std::string newInvite();
  void cancelInvite() { invite_.reset(); }
  // Checks the secret and asks the user about the phone: the phone as paired and its token, or
  // HttpError "busy", "bad_secret" or "declined".
  boost::asio::awaitable<std::pair<PairedDevice, std::string>> pair(std::string secret, DeviceInfo info);

 private:
  struct Invite {
    std::string secret;
    std::chrono::steady_clock::time_point createdAt;
    int failures = 0;
  };

  boost::asio::any_io_executor executor_;
  ApprovePairing approve_;
  PairedDeviceStore store_;
  EventChannel<ReceiverEvent>& events_;
  std::function<std::chrono::steady_clock::time_point()> clock_;
  std::chrono::steady_clock::duration inviteLifetime_;
  std::chrono::steady_clock::duration approvalLimit_;
  std::optional<Invite> invite_;
  bool pending_ = false;  // a phone is waiting for the user's answer
};

}  // namespace tolka::core
