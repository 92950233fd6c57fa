// Pairing: invitations, the pairing endpoint and unpairing.
#include "core/async/one_shot.h"
#include "core/log.h"
#include "core/receiver.h"

#include <boost/asio/co_spawn.hpp>

namespace tolka::core {

namespace asio = boost::asio;

PairingInvite TolkaReceiver::createInvite(std::vector<std::string> addresses) {
  invite_ = Invite{randomId(), std::chrono::steady_clock::now(), 0};
  return {identity.id, name, std::move(addresses), port(), identity.fingerprint, invite_->secret};
}

void TolkaReceiver::cancelInvite() { invite_.reset(); }

asio::awaitable<void> TolkaReceiver::unpair(std::string deviceId) {
  // Out of the store first, so that the phone's next request is refused; the save is checked last.
  std::exception_ptr saveFailure;
  try {
    store.remove(deviceId);
  } catch (...) {
    saveFailure = std::current_exception();
  }
  for (const OutgoingTransfer& transfer : outbox_.all()) {
    if (transfer.deviceId == deviceId) outbox_.markCancelled(transfer.id);
  }
  outbox_.removeDevice(deviceId);
  outbox_.wakeAll();  // its waiting polls answer now
  // Running uploads and downloads end at once, not at their next chunk or time limit.
  for (auto [it, end] = serving_.equal_range(deviceId); it != end; ++it) it->second->closeConnection();
  for (const TransferPtr& transfer : transfersOf(deviceId)) {
    cancelled_.insert(transfer->id);
    co_await drop(transfer);
  }
  if (saveFailure) std::rethrow_exception(saveFailure);
}

asio::awaitable<void> TolkaReceiver::pair(http::Request& request) {
  const json::object body = co_await readJson(request);
  const std::string secret(field<json::string>(body, "secret"));
  const DeviceInfo info = DeviceInfo::fromJson(field<json::object>(body, "device"));

  // From here to the approval request nothing waits, so two phones with the right secret cannot
  // both pass.
  if (pairingPending_) throw HttpError(409, "busy", "Another device is waiting for confirmation");
  if (!invite_ || std::chrono::steady_clock::now() - invite_->createdAt > options_.inviteLifetime) {
    throw HttpError(403, "bad_secret",
                    "This pairing code has expired. Show a new one on the computer.");
  }
  if (!constantTimeEquals(secret, invite_->secret)) {
    if (++invite_->failures >= 5) invite_.reset();
    throw HttpError(403, "bad_secret", "Wrong pairing code");
  }
  auto approval = approvePairing_(info);
  invite_.reset();
  pairingPending_ = true;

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
  const std::optional<bool> approved = co_await answer->wait(options_.approvalLimit);
  pairingPending_ = false;
  if (!approved.value_or(false)) {
    throw HttpError(403, "declined", "Pairing was declined on the computer");
  }

  auto [device, token] = store.add(info);
  events_.emit(DevicePaired{device});
  json::object paired = reply("token", token);
  paired["receiver"] = receiverInfo();
  co_await sendJson(request, 200, paired);
}

}  // namespace tolka::core
