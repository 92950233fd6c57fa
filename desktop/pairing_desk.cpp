/*
 * Holds what the pairing overlay can show (the invite, the pending request, the name of the phone
 * just paired), and shown() derives the stage from it. ask() puts up a request and suspends until
 * answer() completes it or the limit passes. Only ask() calls changed_; after the other methods
 * the caller refreshes by itself.
 */
#include "desktop/pairing_desk.h"

#include "core/log.h"

namespace tolka::desktop {

namespace asio = boost::asio;

PairingDesk::PairingDesk(asio::any_io_executor executor, core::TolkaReceiver& receiver,
                         std::chrono::steady_clock::duration approvalLimit, std::function<void()> changed,
                         std::function<void()> asked)
    : executor_(std::move(executor)),
      receiver_(receiver),
      approvalLimit_(approvalLimit),
      changed_(std::move(changed)),
      asked_(std::move(asked)) {}

asio::awaitable<bool> PairingDesk::ask(core::DeviceInfo device) {
  // Shared with this coroutine, so a second ask() can replace request_ while this one still waits.
  // A replaced request can no longer be answered and ends as declined at the limit.
  auto request = std::make_shared<Request>(std::move(device), executor_);
  request_ = request;
  asked_();
  changed_();
  const std::weak_ptr<const bool> alive = alive_;
  const std::optional<bool> answer = co_await request->answer.wait(approvalLimit_);
  const bool approved = answer.value_or(false);
  if (alive.expired()) co_return approved;
  core::logger(core::LogArea::pairing)
      .info("pairing of \"{}\" ({}) {}", request->device.name, request->device.platform,
            !answer ? "declined: no answer in time" : approved ? "approved" : "declined");
  // A newer question may have taken the slot and must stay.
  if (request_ == request) request_.reset();
  changed_();
  co_return approved;
}

void PairingDesk::answer(bool approve) {
  if (request_) request_->answer.set(approve);
}

void PairingDesk::showCode(const std::vector<std::string>& addresses) {
  justPaired_.reset();
  invite_ = receiver_.createInvite(addresses.empty() ? std::vector<std::string>{"127.0.0.1"} : addresses);
}

void PairingDesk::hideCode() {
  receiver_.cancelInvite();
  invite_.reset();
}

void PairingDesk::dismissJustPaired() { justPaired_.reset(); }

void PairingDesk::paired(const core::DevicePaired& event) {
  // The code outranks the name in shown(), so it has to go before the name can appear.
  invite_.reset();
  justPaired_ = event.device.name;
}

Pairing PairingDesk::shown() const {
  Pairing pairing;
  pairing.invite = invite_;
  if (request_) pairing.asking = PhoneInfo{request_->device.id, request_->device.name, request_->device.platform};
  pairing.justPaired = justPaired_;
  pairing.stage = pairing.asking       ? PairingStage::phoneAsking
                  : pairing.invite     ? PairingStage::codeShown
                  : pairing.justPaired ? PairingStage::justPaired
                                       : PairingStage::none;
  return pairing;
}

}  // namespace tolka::desktop
