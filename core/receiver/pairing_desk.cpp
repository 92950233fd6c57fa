#include "core/receiver/pairing_desk.h"

#include "core/async/one_shot.h"
#include "core/log.h"

#include <boost/asio/co_spawn.hpp>

#include <memory>

namespace tolka::core {

namespace asio = boost::asio;

PairingDesk::PairingDesk(asio::any_io_executor executor, ApprovePairing approve, PairedDeviceStore store,
                         EventChannel<ReceiverEvent>& events, const ReceiverOptions& options)
    : executor_(std::move(executor)),
      approve_(std::move(approve)),
      store_(std::move(store)),
      events_(events),
      clock_(options.clock),
      inviteLifetime_(options.inviteLifetime),
      approvalLimit_(options.approvalLimit) {}

std::string PairingDesk::newInvite() {
  invite_ = Invite{randomId(), clock_(), 0};
  return invite_->secret;
}

asio::awaitable<std::pair<PairedDevice, std::string>> PairingDesk::pair(std::string secret, DeviceInfo info) {
  // From here to the approval request nothing waits, so two phones with the right secret cannot
  // both pass.
  if (pending_) throw HttpError(409, "busy", "Another device is waiting for confirmation");
  if (!invite_ || clock_() - invite_->createdAt > inviteLifetime_) {
    throw HttpError(403, "bad_secret", "This pairing code has expired. Show a new one on the computer.");
  }
  if (!constantTimeEquals(secret, invite_->secret)) {
    if (++invite_->failures >= 5) invite_.reset();
    throw HttpError(403, "bad_secret", "Wrong pairing code");
  }
  auto approval = approve_(info);
  invite_.reset();
  pending_ = true;

  // The user's answer is awaited apart from the callback itself, so the time limit holds even if
  // the callback cannot be interrupted; a late answer is ignored.
  auto answer = std::make_shared<OneShot<bool>>(executor_);
  asio::co_spawn(executor_, std::move(approval), [answer](std::exception_ptr failure, bool approved) {
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (...) {
        logAbsorbed(LogArea::pairing, "Asking to approve a phone");  // counts as declined
      }
    }
    answer->set(!failure && approved);
  });
  const std::optional<bool> approved = co_await answer->wait(approvalLimit_);
  pending_ = false;
  if (!approved.value_or(false)) throw HttpError(403, "declined", "Pairing was declined on the computer");

  auto paired = store_.add(info);
  events_.emit(DevicePaired{paired.first});
  co_return paired;
}

}  // namespace tolka::core
