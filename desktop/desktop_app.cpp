#include "desktop/desktop_app.h"

#include "core/files.h"
#include "core/system.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <variant>

namespace tolka::desktop {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void RateEstimate::updateRate(std::int64_t bytesDone, Clock::time_point now) {
  if (!stopwatch) {
    stopwatch = now;
    startBytes = bytesDone;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *stopwatch).count();
  const double seconds = static_cast<double>(elapsed) / 1000;
  if (seconds > 1) bytesPerSecond = static_cast<double>(bytesDone - startBytes) / seconds;
}

std::unique_ptr<DesktopApp> DesktopApp::load(asio::any_io_executor executor, FrontEnd& frontEnd,
                                             DesktopOptions options) {
  const fs::path data = dataFolder();
  Settings settings = Settings::load(data / "settings.json", defaultSaveDir());
  core::ReceiverIdentity identity = core::ReceiverIdentity::loadOrCreate(data / "identity.json");
  core::PairedDeviceStore store = core::PairedDeviceStore::load(data / "devices.json");
  if (!options.bindAddress && loopbackOnly()) options.bindAddress = asio::ip::address_v4::loopback();
  std::unique_ptr<DesktopApp> app(new DesktopApp(executor, frontEnd, std::move(options), std::move(settings),
                                                 std::move(store), std::move(identity), data / "outbox"));
  app->subscription_ =
      app->receiver_->events().subscribe([app = app.get()](const core::ReceiverEvent& event) { app->onEvent(event); });
  app->applyStartWithWindows();
  asio::co_spawn(executor, app->library_.load(), asio::detached);
  return app;
}

DesktopApp::DesktopApp(asio::any_io_executor executor, FrontEnd& frontEnd, DesktopOptions options, Settings settings,
                       core::PairedDeviceStore store, core::ReceiverIdentity identity, fs::path outboxDir)
    : executor_(executor),
      frontEnd_(frontEnd),
      options_(std::move(options)),
      settings_(std::move(settings)),
      receiver_(std::make_unique<core::TolkaReceiver>(
          executor, options_.bindAddress, [this](core::DeviceInfo device) { return askToPair(std::move(device)); },
          std::move(store), std::move(identity), core::displayName(), std::move(outboxDir), settings_.saveDir,
          options_.receiver)),
      library_(executor, settings_.saveDir, options_.watchFolder, options_.timings.libraryDebounce),
      staleTimer_(executor),
      networkTimer_(executor) {
  library_.listen([this] { notify(); });
}

DesktopApp::~DesktopApp() = default;

std::shared_ptr<const AppState> DesktopApp::state() {
  auto state = std::make_shared<AppState>();
  state->name = receiver_->name;
  state->status = status_;
  state->startError = startError_;
  state->addresses = addresses_;
  state->port = port_;
  state->preferredPort = options_.receiver.preferredPort;
  state->advertiseError = advertiseError_;
  state->advertising = advertisement_ != nullptr;
  state->invite = invite_;
  if (pairingRequest_) state->pairingRequest = pairingRequest_->device;
  state->justPaired = justPaired_;
  state->incoming = incoming_;
  state->outgoing = outgoing_;
  state->networkWarnings = networkWarnings();
  state->guideOpen = guideOpen();
  state->loopbackOnly = loopbackOnly();
  state->needsFirewallExplanation = needsFirewallExplanation();
  state->settings = settings_;
  state->devices = receiver_->store.devices();
  state->libraryDir = library_.dir();
  state->files = library_.files();
  state->libraryLoaded = library_.loaded();
  return state;
}

void DesktopApp::notify() {
  if (listeners_.empty()) return;
  const std::shared_ptr<const AppState> snapshot = state();
  for (const Listener& listener : listeners_) listener(snapshot);
}

// ---- Start

asio::awaitable<void> DesktopApp::start() {
  // A second start would open a second server beside the first.
  if (status_ != ReceiverStatus::waiting) co_return;
  status_ = ReceiverStatus::starting;
  notify();
  try {
    co_await receiver_->start();
    port_ = receiver_->port();
    addresses_ = shownAddresses();
    status_ = ReceiverStatus::ready;
    rebuildOutgoing();
  } catch (const std::exception& e) {
    status_ = ReceiverStatus::failed;
    startError_ = e.what();
  }
  notify();
  if (status_ == ReceiverStatus::ready) co_await advertise();
  everyPeriod(staleTimer_, options_.timings.staleSweep, &DesktopApp::sweepStale);
  if (status_ == ReceiverStatus::ready && !loopbackOnly()) {
    runNetworkCheck();
    everyPeriod(networkTimer_, options_.timings.networkCheck, &DesktopApp::runNetworkCheck);
  }
}

// The transfers already in the outbox, for the phones that are still paired.
void DesktopApp::rebuildOutgoing() {
  for (const core::OutgoingTransfer& transfer : receiver_->outgoing()) {
    if (const std::optional<core::PairedDevice> device = receiver_->store.byId(transfer.deviceId)) {
      addOutgoing(transfer, device->name);
    }
  }
}

std::vector<std::string> DesktopApp::shownAddresses() const {
  if (loopbackOnly()) return {"127.0.0.1"};
  return options_.localAddresses();
}

asio::awaitable<void> DesktopApp::startIfReady() {
  if (settings_.firewallExplained || loopbackOnly()) co_await start();
}

bool DesktopApp::needsFirewallExplanation() const { return !settings_.firewallExplained && !loopbackOnly(); }

asio::awaitable<void> DesktopApp::acknowledgeFirewall() {
  settings_.firewallExplained = true;
  settings_.save();
  co_await start();
}

asio::awaitable<void> DesktopApp::advertise() {
  try {
    std::unique_ptr<Advertisement> advertisement = options_.broadcaster->create(
        executor_, tolkaService(receiver_->name, receiver_->port(), receiver_->identity.id, loopbackOnly()));
    co_await advertisement->prepare();
    co_await advertisement->start();
    advertisement_ = std::move(advertisement);
  } catch (const std::exception& e) {
    // The service keeps running; phones use the addresses they paired with.
    advertiseError_ = e.what();
    notify();
  }
}

void DesktopApp::applyStartWithWindows() {
  if (!options_.startup || loopbackOnly() || tolkaHomeSet()) return;
  options_.startup->set(settings_.startWithWindows);
}

// ---- Periodic work

void DesktopApp::everyPeriod(asio::steady_timer& timer, Clock::duration period, void (DesktopApp::*work)()) {
  timer.expires_after(period);
  timer.async_wait([this, &timer, period, work, alive = std::weak_ptr<const bool>(alive_)](boost::system::error_code ec) {
    if (ec || alive.expired()) return;
    (this->*work)();
    everyPeriod(timer, period, work);
  });
}

void DesktopApp::sweepStale() {
  const Clock::time_point now = Clock::now();
  const std::size_t before = incoming_.size();
  std::erase_if(incoming_, [&](const IncomingTransfer& transfer) {
    return !transfer.ended() && now - transfer.lastActivity > options_.timings.staleAfter;
  });
  if (incoming_.size() != before) notify();
}

void DesktopApp::runNetworkCheck() { asio::co_spawn(executor_, checkNetworks(), asio::detached); }

asio::awaitable<void> DesktopApp::checkNetworks() {
  const std::weak_ptr<const bool> alive = alive_;
  std::vector<NetworkProblem> found;
  try {
    auto checking = networkProblems(options_.readNetworks);
    found = co_await std::move(checking);
  } catch (const std::exception&) {
    co_return;  // the previous problems stay until the next run
  }
  if (alive.expired() || found == problems_) co_return;
  problems_ = std::move(found);
  notify();
}

std::vector<NetworkProblem> DesktopApp::networkWarnings() const {
  std::vector<NetworkProblem> warnings;
  std::copy_if(problems_.begin(), problems_.end(), std::back_inserter(warnings),
               [this](const NetworkProblem& problem) { return !putAside_.contains(problem); });
  return warnings;
}

void DesktopApp::putAsideNetworkWarning(const NetworkProblem& problem) {
  putAside_.insert(problem);
  notify();
}

// ---- Events of the service

void DesktopApp::onEvent(const core::ReceiverEvent& event) {
  std::visit([this](const auto& e) { handle(e); }, event);
  notify();
}

IncomingTransfer& DesktopApp::incomingEntry(const std::string& transferId, const core::PairedDevice& device) {
  if (IncomingTransfer* known = findTransfer(incoming_, transferId)) return *known;
  IncomingTransfer& created = incoming_.emplace_back();
  created.id = transferId;
  created.deviceName = device.name;
  created.lastActivity = Clock::now();
  return created;
}

void DesktopApp::handle(const core::TransferProgress& event) {
  incomingEntry(event.transferId, event.device).update(event, Clock::now());
}

void DesktopApp::handle(const core::FileSaved& event) {
  incomingEntry(event.transferId, event.device).files.push_back(event.file);
  library_.changed();
}

void DesktopApp::handle(const core::TransferFinished& event) {
  IncomingTransfer& transfer = incomingEntry(event.transferId, event.device);
  transfer.finished = true;
  transfer.lastActivity = Clock::now();
  removeLater(&DesktopApp::incoming_, event.transferId, options_.timings.finishedRemoval);
  std::vector<std::string> names;
  for (const fs::path& file : event.files) names.push_back(core::baseName(file.string()));
  const std::string summary = names.size() == 1 ? names.front() : std::to_string(names.size()) + " files";
  frontEnd_.filesArrived(event.device.name, names);
  frontEnd_.setTrayTooltip("Tolka: received " + summary + " from " + event.device.name);
}

void DesktopApp::handle(const core::TransferCancelled& event) {
  IncomingTransfer& transfer = incomingEntry(event.transferId, event.device);
  transfer.cancelled = true;
  transfer.cancelledByPhone = event.byPhone;
  removeLater(&DesktopApp::incoming_, event.transferId, options_.timings.cancelledRemoval);
}

void DesktopApp::handle(const core::DevicePaired& event) {
  invite_.reset();
  justPaired_ = event.device.name;
}

void DesktopApp::addOutgoing(core::OutgoingTransfer transfer, std::string deviceName) {
  OutgoingState& state = outgoing_.emplace_back();
  state.transfer = std::move(transfer);
  state.deviceName = std::move(deviceName);
}

void DesktopApp::handle(const core::OutgoingProgress& event) {
  if (OutgoingState* state = findTransfer(outgoing_, event.transferId)) state->update(event, Clock::now());
}

void DesktopApp::handle(const core::OutgoingFinished& event) {
  if (OutgoingState* state = findTransfer(outgoing_, event.transferId)) state->finished = true;
  removeLater(&DesktopApp::outgoing_, event.transferId, options_.timings.finishedRemoval);
  frontEnd_.setTrayTooltip("Tolka: " + event.device.name + " has your files");
}

void DesktopApp::handle(const core::OutgoingCancelled& event) {
  if (OutgoingState* state = findTransfer(outgoing_, event.transferId)) {
    state->cancelled = true;
    state->cancelledByPhone = event.byPhone;
  }
  removeLater(&DesktopApp::outgoing_, event.transferId, options_.timings.cancelledRemoval);
}

template <class Entry>
void DesktopApp::removeLater(std::vector<Entry> DesktopApp::*entries, std::string transferId, Clock::duration delay) {
  auto timer = removals_.emplace(removals_.end(), executor_, delay);
  timer->async_wait([this, entries, timer, transferId = std::move(transferId),
                     alive = std::weak_ptr<const bool>(alive_)](boost::system::error_code ec) {
    if (alive.expired()) return;
    removals_.erase(timer);
    if (ec) return;
    // Whatever entry has that id now goes, even one that replaced the finished one.
    const std::size_t removed =
        std::erase_if(this->*entries, [&](const Entry& entry) { return entry.transferId() == transferId; });
    if (removed) notify();
  });
}

// ---- Pairing

asio::awaitable<bool> DesktopApp::askToPair(core::DeviceInfo device) {
  auto request = std::make_shared<PairingRequest>(std::move(device), executor_);
  pairingRequest_ = request;
  notify();
  frontEnd_.showWindow();
  const std::weak_ptr<const bool> alive = alive_;
  const std::optional<bool> answer = co_await request->answer.wait(options_.timings.approvalLimit);
  const bool approved = answer.value_or(false);
  if (alive.expired()) co_return approved;
  if (pairingRequest_ == request) pairingRequest_.reset();
  notify();
  co_return approved;
}

void DesktopApp::answerPairing(bool approve) {
  if (pairingRequest_) pairingRequest_->answer.set(approve);
}

void DesktopApp::showPairingCode() {
  if (status_ != ReceiverStatus::ready) return;
  addresses_ = shownAddresses();
  justPaired_.reset();
  invite_ = receiver_->createInvite(addresses_.empty() ? std::vector<std::string>{"127.0.0.1"} : addresses_);
  notify();
}

void DesktopApp::hidePairingCode() {
  receiver_->cancelInvite();
  invite_.reset();
  notify();
}

void DesktopApp::dismissJustPaired() {
  justPaired_.reset();
  notify();
}

// ---- Phones, transfers, folders

asio::awaitable<void> DesktopApp::unpair(std::string deviceId) {
  auto unpairing = receiver_->unpair(deviceId);
  co_await std::move(unpairing);
  std::erase_if(outgoing_, [&](const OutgoingState& state) { return state.transfer.deviceId == deviceId; });
  notify();
}

asio::awaitable<void> DesktopApp::sendToPhone(core::PairedDevice device, std::vector<fs::path> files) {
  if (files.empty()) co_return;
  auto sending = receiver_->sendTo(device, std::move(files));
  core::OutgoingTransfer transfer = co_await std::move(sending);
  addOutgoing(std::move(transfer), device.name);
  notify();
}

asio::awaitable<void> DesktopApp::cancelOutgoing(std::string transferId) {
  if (OutgoingState* state = findTransfer(outgoing_, transferId)) state->cancelled = true;
  notify();
  auto cancelling = receiver_->cancelOutgoing(std::move(transferId));
  co_await std::move(cancelling);
}

asio::awaitable<void> DesktopApp::cancelTransfer(std::string transferId) {
  if (IncomingTransfer* transfer = findTransfer(incoming_, transferId)) transfer->cancelled = true;
  notify();
  auto cancelling = receiver_->cancelTransfer(std::move(transferId));
  co_await std::move(cancelling);
}

asio::awaitable<void> DesktopApp::reset() {
  answerPairing(false);
  std::vector<std::string> running;
  for (const IncomingTransfer& transfer : incoming_) {
    if (!transfer.ended()) running.push_back(transfer.id);
  }
  for (const std::string& transferId : running) {
    auto cancelling = receiver_->cancelTransfer(transferId);
    co_await std::move(cancelling);
  }
  const std::vector<core::PairedDevice> devices = receiver_->store.devices();
  for (const core::PairedDevice& device : devices) {
    auto unpairing = receiver_->unpair(device.id);
    co_await std::move(unpairing);
  }
  incoming_.clear();
  outgoing_.clear();
  justPaired_.reset();
  notify();
  showPairingCode();
}

asio::awaitable<void> DesktopApp::changeSaveDir(fs::path folder) {
  auto moving = receiver_->setSaveDir(folder);
  co_await std::move(moving);
  settings_.saveDir = folder;
  settings_.save();
  auto listing = library_.setDir(folder);
  co_await std::move(listing);
  notify();
}

// ---- Settings and guide

bool DesktopApp::guideOpen() {
  if (!guideOpen_) guideOpen_ = !settings_.guideSeen && receiver_->store.devices().empty();
  return *guideOpen_;
}

void DesktopApp::openGuide() {
  guideOpen_ = true;
  notify();
}

void DesktopApp::closeGuide() {
  guideOpen_ = false;
  notify();
  if (!settings_.guideSeen) {
    settings_.guideSeen = true;
    settings_.save();
  }
}

void DesktopApp::setStartWithWindows(bool enabled) {
  settings_.startWithWindows = enabled;
  notify();
  settings_.save();
  applyStartWithWindows();
}

// ---- Quit

asio::awaitable<void> DesktopApp::quit() {
  staleTimer_.cancel();
  networkTimer_.cancel();
  for (asio::steady_timer& timer : removals_) timer.cancel();
  // The service waits for a pending approval before it can stop.
  answerPairing(false);
  if (advertisement_) {
    try {
      co_await advertisement_->stop();
    } catch (const std::exception&) {
      // Stopping is best effort: the program ends anyway.
    }
    advertisement_.reset();
  }
  co_await receiver_->stop();
  port_.reset();
  frontEnd_.closeProgram();
}

}  // namespace tolka::desktop
