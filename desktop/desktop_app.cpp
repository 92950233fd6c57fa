#include "desktop/desktop_app.h"

#include "core/files.h"
#include "core/log.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cassert>
#include <variant>

namespace tolka::desktop {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

spdlog::logger& log() { return core::logger(core::LogArea::controller); }

// The first line of a failure's text: a front end shows one line.
std::string reasonOf(const std::exception_ptr& error) {
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown error";
  }
  return text.substr(0, text.find('\n'));
}

Progress progressOf(const auto& event) {
  return {event.fileIndex, event.fileCount, event.bytesDone, event.totalBytes};
}

template <class Row>
void updateProgress(Row& row, const auto& event, Clock::time_point now) {
  row.rate.update(event.bytesDone, now);
  row.shown.progress = progressOf(event);
  row.shown.bytesPerSecond = row.rate.bytesPerSecond;
  row.shown.secondsLeft = row.rate.secondsLeft(event.totalBytes - event.bytesDone);
  if (!row.shown.ended()) row.shown.stage = TransferStage::running;
}

// A transfer that ended keeps its last progress but has no time left.
template <class Row>
void endRow(Row& row, TransferStage stage) {
  row.shown.stage = stage;
  row.shown.secondsLeft.reset();
}

template <class Row>
Row* findRow(std::vector<Row>& rows, std::string_view transferId) {
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.shown.id == transferId; });
  return it == rows.end() ? nullptr : &*it;
}

}  // namespace

std::unique_ptr<DesktopApp> DesktopApp::load(asio::any_io_executor executor, FrontEnd& frontEnd,
                                             DesktopOptions options) {
  Environment environment = options.environment ? *options.environment : Environment::read();
  Settings settings = Settings::load(environment.dataFolder / "settings.json", environment.defaultSaveDir);
  core::ReceiverIdentity identity = core::ReceiverIdentity::loadOrCreate(environment.dataFolder / "identity.json");
  core::PairedDeviceStore store = core::PairedDeviceStore::load(environment.dataFolder / "devices.json");
  if (!options.bindAddress && environment.loopbackOnly) options.bindAddress = asio::ip::address_v4::loopback();
  std::unique_ptr<DesktopApp> app(new DesktopApp(executor, frontEnd, std::move(options), std::move(environment),
                                                 std::move(settings), std::move(store), std::move(identity)));
  assert(app->onEngine());
  app->subscription_ =
      app->receiver_->events().subscribe([app = app.get()](const core::ReceiverEvent& event) { app->onEvent(event); });
  app->applyStartWithWindows();
  asio::co_spawn(executor, app->library_.load(), asio::detached);
  log().info("loaded: data folder {}, save folder {}{}", app->environment_.dataFolder.string(),
             app->settings_.saveDir.string(), app->environment_.loopbackOnly ? ", loopback only" : "");
  return app;
}

DesktopApp::DesktopApp(asio::any_io_executor executor, FrontEnd& frontEnd, DesktopOptions options,
                       Environment environment, Settings settings, core::PairedDeviceStore store,
                       core::ReceiverIdentity identity)
    : executor_(executor),
      frontEnd_(frontEnd),
      options_(std::move(options)),
      environment_(std::move(environment)),
      settings_(std::move(settings)),
      receiver_(std::make_unique<core::TolkaReceiver>(
          executor, options_.bindAddress, [this](core::DeviceInfo device) { return askToPair(std::move(device)); },
          std::move(store), std::move(identity), environment_.displayName, environment_.dataFolder / "outbox",
          settings_.saveDir, options_.receiver)),
      library_(executor, settings_.saveDir, options_.watchFolder, options_.timings.libraryDebounce),
      staleTimer_(executor),
      networkTimer_(executor),
      publishTimer_(executor) {
  library_.listen([this] { notify(); });
}

DesktopApp::~DesktopApp() = default;

bool DesktopApp::onEngine() const {
  if (const auto* io = executor_.target<asio::io_context::executor_type>()) return io->running_in_this_thread();
  return true;  // another kind of executor cannot tell
}

void DesktopApp::listen(Listener listener) {
  assert(onEngine());
  listeners_.push_back(std::move(listener));
}

std::shared_ptr<const AppState> DesktopApp::state() {
  assert(onEngine());
  auto state = std::make_shared<AppState>();
  state->name = receiver_->name;
  state->status = status_;
  state->startError = startError_;
  state->addresses = addresses_;
  state->port = port_;
  state->preferredPort = options_.receiver.preferredPort;
  state->advertising = advertisement_ != nullptr;
  state->advertiseError = advertiseError_;
  Pairing& pairing = state->pairing;
  pairing.invite = invite_;
  if (pairingRequest_) {
    const core::DeviceInfo& asking = pairingRequest_->device;
    pairing.asking = PhoneInfo{asking.id, asking.name, asking.platform};
  }
  pairing.justPaired = justPaired_;
  pairing.stage = pairing.asking         ? PairingStage::phoneAsking
                  : pairing.invite       ? PairingStage::codeShown
                  : pairing.justPaired   ? PairingStage::justPaired
                                         : PairingStage::none;
  for (const Incoming& row : incoming_) state->incoming.push_back(row.shown);
  for (const Outgoing& row : outgoing_) state->outgoing.push_back(row.shown);
  state->networkWarnings = networkWarnings();
  state->guideOpen = guideOpen();
  state->loopbackOnly = environment_.loopbackOnly;
  state->needsFirewallExplanation = needsFirewallExplanation();
  state->settings = settings_;
  for (const core::PairedDevice& device : receiver_->store.devices()) {
    state->devices.push_back({device.id, device.name, device.platform, device.pairedAt});
  }
  state->libraryDir = library_.dir();
  state->files = library_.files();
  state->libraryLoaded = library_.loaded();
  return state;
}

void DesktopApp::notify() {
  if (listeners_.empty() || publishPending_) return;
  publishPending_ = true;
  auto publishing = [this, alive = std::weak_ptr<const bool>(alive_)](boost::system::error_code ec = {}) {
    if (!ec && !alive.expired()) publish();
  };
  const Clock::time_point due = lastPublished_ + options_.timings.publishInterval;
  if (Clock::now() >= due) {
    // Posted, not run here: the rest of this turn's changes go into the same snapshot.
    asio::post(executor_, std::move(publishing));
  } else {
    publishTimer_.expires_at(due);
    publishTimer_.async_wait(std::move(publishing));
  }
}

void DesktopApp::publish() {
  publishPending_ = false;
  lastPublished_ = Clock::now();
  const std::shared_ptr<const AppState> snapshot = state();
  for (const Listener& listener : listeners_) listener(snapshot);
}

// ---- The action boundary

std::future<void> DesktopApp::act(std::string failureTitle, std::function<asio::awaitable<void>()> work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> result = done->get_future();
  const std::weak_ptr<const bool> alive = alive_;
  asio::co_spawn(
      executor_,
      [work = std::move(work), alive]() -> asio::awaitable<void> {
        if (alive.expired()) throw std::runtime_error("Tolka is closing");
        co_await work();
      },
      [this, done, alive, title = std::move(failureTitle)](std::exception_ptr error) {
        if (error && !alive.expired()) {
          const std::string reason = reasonOf(error);
          log().warn("{}: {}", title, reason);
          frontEnd_.showError(title, reason);
        }
        if (error) {
          done->set_exception(error);
        } else {
          done->set_value();
        }
      });
  return result;
}

std::future<void> DesktopApp::startIfReady() {
  return act("Could not start Tolka", [this]() -> asio::awaitable<void> {
    if (settings_.firewallExplained || environment_.loopbackOnly) co_await start();
  });
}

std::future<void> DesktopApp::acknowledgeFirewall() {
  return act("Could not start Tolka", [this]() -> asio::awaitable<void> {
    settings_.firewallExplained = true;
    settings_.save();
    co_await start();
  });
}

std::future<void> DesktopApp::answerPairing(bool approve) {
  return act("Could not answer the phone", [this, approve]() -> asio::awaitable<void> {
    answerPairingNow(approve);
    co_return;
  });
}

std::future<void> DesktopApp::showPairingCode() {
  return act("Could not make a pairing code", [this]() -> asio::awaitable<void> {
    showPairingCodeNow();
    notify();
    co_return;
  });
}

std::future<void> DesktopApp::hidePairingCode() {
  return act("Could not hide the pairing code", [this]() -> asio::awaitable<void> {
    receiver_->cancelInvite();
    invite_.reset();
    notify();
    co_return;
  });
}

std::future<void> DesktopApp::dismissJustPaired() {
  return act("Could not close the message", [this]() -> asio::awaitable<void> {
    justPaired_.reset();
    notify();
    co_return;
  });
}

std::future<void> DesktopApp::unpair(std::string deviceId) {
  return act("Could not unpair the phone", [this, deviceId = std::move(deviceId)]() -> asio::awaitable<void> {
    co_await unpairNow(deviceId);
    notify();
  });
}

std::future<void> DesktopApp::reset() {
  return act("Could not reset", [this]() -> asio::awaitable<void> { co_await resetNow(); });
}

std::future<void> DesktopApp::changeSaveDir(fs::path folder) {
  return act("Could not change the save folder", [this, folder = std::move(folder)]() -> asio::awaitable<void> {
    co_await changeSaveDirNow(folder);
  });
}

std::future<void> DesktopApp::cancelTransfer(std::string transferId) {
  return act("Could not cancel the transfer", [this, transferId = std::move(transferId)]() -> asio::awaitable<void> {
    co_await cancelTransferNow(transferId);
  });
}

std::future<void> DesktopApp::sendToPhone(std::string deviceId, std::vector<fs::path> files) {
  return act("Could not queue the files",
             [this, deviceId = std::move(deviceId), files = std::move(files)]() -> asio::awaitable<void> {
               co_await sendToPhoneNow(deviceId, files);
             });
}

std::future<void> DesktopApp::cancelOutgoing(std::string transferId) {
  return act("Could not cancel the transfer", [this, transferId = std::move(transferId)]() -> asio::awaitable<void> {
    co_await cancelOutgoingNow(transferId);
  });
}

std::future<void> DesktopApp::putAsideNetworkWarning(NetworkProblem problem) {
  return act("Could not put the warning aside", [this, problem = std::move(problem)]() -> asio::awaitable<void> {
    putAside_.insert(problem);
    notify();
    co_return;
  });
}

std::future<void> DesktopApp::openGuide() {
  return act("Could not open the guide", [this]() -> asio::awaitable<void> {
    guideOpen_ = true;
    notify();
    co_return;
  });
}

std::future<void> DesktopApp::closeGuide() {
  return act("Could not save the settings", [this]() -> asio::awaitable<void> {
    closeGuideNow();
    co_return;
  });
}

std::future<void> DesktopApp::setStartWithWindows(bool enabled) {
  return act("Could not save the settings", [this, enabled]() -> asio::awaitable<void> {
    setStartWithWindowsNow(enabled);
    co_return;
  });
}

std::future<void> DesktopApp::quit() {
  return act("Could not stop cleanly", [this]() -> asio::awaitable<void> { co_await quitNow(); });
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
    log().info("receiving as \"{}\" on port {}", receiver_->name, *port_);
  } catch (const std::exception& e) {
    status_ = ReceiverStatus::failed;
    startError_ = e.what();
    log().error("could not start: {}", e.what());
  }
  notify();
  if (status_ == ReceiverStatus::ready) co_await advertise();
  everyPeriod(staleTimer_, options_.timings.staleSweep, &DesktopApp::sweepStale);
  if (status_ == ReceiverStatus::ready && !environment_.loopbackOnly) {
    runNetworkCheck();
    everyPeriod(networkTimer_, options_.timings.networkCheck, &DesktopApp::runNetworkCheck);
  }
}

// The transfers already in the outbox, for the phones that are still paired.
void DesktopApp::rebuildOutgoing() {
  for (const core::OutgoingTransfer& transfer : receiver_->outgoing()) {
    if (const std::optional<core::PairedDevice> device = receiver_->store.byId(transfer.deviceId)) {
      addOutgoing(transfer, *device);
    }
  }
}

std::vector<std::string> DesktopApp::shownAddresses() const {
  if (environment_.loopbackOnly) return {"127.0.0.1"};
  return options_.localAddresses();
}

bool DesktopApp::needsFirewallExplanation() const { return !settings_.firewallExplained && !environment_.loopbackOnly; }

asio::awaitable<void> DesktopApp::advertise() {
  try {
    std::unique_ptr<Advertisement> advertisement = options_.broadcaster->create(
        executor_,
        tolkaService(receiver_->name, receiver_->port(), receiver_->identity.id, environment_.loopbackOnly));
    co_await advertisement->prepare();
    co_await advertisement->start();
    advertisement_ = std::move(advertisement);
    core::logger(core::LogArea::advertising).info("announced \"{}\" on port {}", receiver_->name, *port_);
  } catch (const std::exception& e) {
    // The service keeps running; phones use the addresses they paired with.
    advertiseError_ = e.what();
    core::logAbsorbed(core::LogArea::advertising, "not announced");
  }
  notify();
}

void DesktopApp::applyStartWithWindows() {
  if (!options_.startup || environment_.loopbackOnly || environment_.tolkaHomeSet) return;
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
  std::erase_if(incoming_, [&](const Incoming& row) {
    return !row.shown.ended() && now - row.lastActivity > options_.timings.staleAfter;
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
    core::logAbsorbed(core::LogArea::network, "network check failed");
    co_return;  // the previous problems stay until the next run
  }
  if (alive.expired() || found == problems_) co_return;
  core::logger(core::LogArea::network).info("{} network(s) keep phones out", found.size());
  problems_ = std::move(found);
  notify();
}

std::vector<NetworkProblem> DesktopApp::networkWarnings() const {
  std::vector<NetworkProblem> warnings;
  std::copy_if(problems_.begin(), problems_.end(), std::back_inserter(warnings),
               [this](const NetworkProblem& problem) { return !putAside_.contains(problem); });
  return warnings;
}

// ---- Events of the service

void DesktopApp::onEvent(const core::ReceiverEvent& event) {
  std::visit([this](const auto& e) { handle(e); }, event);
  notify();
}

DesktopApp::Incoming* DesktopApp::incomingEntry(const std::string& transferId, const core::PairedDevice& device) {
  if (Incoming* known = findRow(incoming_, transferId)) return known;
  // Late news of a phone that was unpaired (alone or by a reset) brings no row back.
  if (!receiver_->store.byId(device.id)) return nullptr;
  Incoming& created = incoming_.emplace_back();
  created.shown.id = transferId;
  created.shown.deviceId = device.id;
  created.shown.deviceName = device.name;
  created.lastActivity = Clock::now();
  return &created;
}

void DesktopApp::handle(const core::TransferProgress& event) {
  if (Incoming* row = incomingEntry(event.transferId, event.device)) {
    const Clock::time_point now = Clock::now();
    updateProgress(*row, event, now);
    row->lastActivity = now;
  }
}

void DesktopApp::handle(const core::FileSaved& event) {
  if (Incoming* row = incomingEntry(event.transferId, event.device)) row->shown.files.push_back(event.file);
  library_.changed();
}

void DesktopApp::handle(const core::TransferFinished& event) {
  Incoming* row = incomingEntry(event.transferId, event.device);
  if (!row) return;
  endRow(*row, TransferStage::finished);
  row->lastActivity = Clock::now();
  removeLater(&DesktopApp::incoming_, event.transferId, options_.timings.finishedRemoval);
  std::vector<std::string> names;
  for (const fs::path& file : event.files) names.push_back(core::baseName(file.string()));
  const std::string summary = names.size() == 1 ? names.front() : std::to_string(names.size()) + " files";
  frontEnd_.filesArrived(event.device.name, names);
  frontEnd_.setTrayTooltip("Tolka: received " + summary + " from " + event.device.name);
}

void DesktopApp::handle(const core::TransferCancelled& event) {
  Incoming* row = incomingEntry(event.transferId, event.device);
  if (!row) return;
  endRow(*row, event.byPhone ? TransferStage::cancelledByPhone : TransferStage::cancelledHere);
  removeLater(&DesktopApp::incoming_, event.transferId, options_.timings.cancelledRemoval);
}

void DesktopApp::handle(const core::PartialFolderRefused& event) {
  frontEnd_.showError("Unfinished transfers cannot be kept", event.message);
}

void DesktopApp::handle(const core::DevicePaired& event) {
  invite_.reset();
  justPaired_ = event.device.name;
}

void DesktopApp::addOutgoing(const core::OutgoingTransfer& transfer, const core::PairedDevice& device) {
  // One row per transfer: a transfer queued while the service started is also in its outbox.
  Outgoing* row = findRow(outgoing_, transfer.id);
  if (!row) row = &outgoing_.emplace_back();
  OutgoingState& shown = row->shown;
  shown.id = transfer.id;
  shown.deviceId = transfer.deviceId;
  shown.deviceName = device.name;
  shown.devicePlatform = device.platform;
  shown.totalBytes = transfer.totalBytes();
  shown.files.clear();
  for (const core::OutgoingFile& file : transfer.files) {
    shown.files.push_back({file.id, core::pathFromUtf8(file.path), file.name, file.size, file.modified});
  }
}

void DesktopApp::handle(const core::OutgoingProgress& event) {
  if (Outgoing* row = findRow(outgoing_, event.transferId)) updateProgress(*row, event, Clock::now());
}

void DesktopApp::handle(const core::OutgoingFinished& event) {
  if (Outgoing* row = findRow(outgoing_, event.transferId)) endRow(*row, TransferStage::finished);
  removeLater(&DesktopApp::outgoing_, event.transferId, options_.timings.finishedRemoval);
  frontEnd_.setTrayTooltip("Tolka: " + event.device.name + " has your files");
}

void DesktopApp::handle(const core::OutgoingCancelled& event) {
  if (Outgoing* row = findRow(outgoing_, event.transferId)) {
    endRow(*row, event.byPhone ? TransferStage::cancelledByPhone : TransferStage::cancelledHere);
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
        std::erase_if(this->*entries, [&](const Entry& entry) { return entry.shown.id == transferId; });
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
  core::logger(core::LogArea::pairing)
      .info("pairing of \"{}\" ({}) {}", request->device.name, request->device.platform,
            !answer ? "declined: no answer in time" : approved ? "approved" : "declined");
  if (pairingRequest_ == request) pairingRequest_.reset();
  notify();
  co_return approved;
}

void DesktopApp::answerPairingNow(bool approve) {
  if (pairingRequest_) pairingRequest_->answer.set(approve);
}

void DesktopApp::showPairingCodeNow() {
  if (status_ != ReceiverStatus::ready) return;
  addresses_ = shownAddresses();
  justPaired_.reset();
  invite_ = receiver_->createInvite(addresses_.empty() ? std::vector<std::string>{"127.0.0.1"} : addresses_);
}

// ---- Phones, transfers, folders

// The phone's rows go with it: nothing it had running is shown any more.
void DesktopApp::forgetPhone(const std::string& deviceId) {
  std::erase_if(outgoing_, [&](const Outgoing& row) { return row.shown.deviceId == deviceId; });
  std::erase_if(incoming_, [&](const Incoming& row) { return row.shown.deviceId == deviceId; });
}

asio::awaitable<void> DesktopApp::unpairNow(std::string deviceId) {
  const std::optional<core::PairedDevice> device = receiver_->store.byId(deviceId);
  auto unpairing = receiver_->unpair(deviceId);
  co_await std::move(unpairing);
  forgetPhone(deviceId);
  core::logger(core::LogArea::pairing).info("unpaired \"{}\"", device ? device->name : deviceId);
}

asio::awaitable<void> DesktopApp::resetNow() {
  answerPairingNow(false);
  // Unpairing stops everything a phone has running, shown or not.
  const std::vector<core::PairedDevice> devices = receiver_->store.devices();
  for (const core::PairedDevice& device : devices) co_await unpairNow(device.id);
  incoming_.clear();
  outgoing_.clear();
  justPaired_.reset();
  showPairingCodeNow();
  notify();
}

asio::awaitable<void> DesktopApp::changeSaveDirNow(fs::path folder) {
  auto moving = receiver_->setSaveDir(folder);
  co_await std::move(moving);
  settings_.saveDir = folder;
  settings_.save();
  auto listing = library_.setDir(folder);
  co_await std::move(listing);
  notify();
}

asio::awaitable<void> DesktopApp::sendToPhoneNow(std::string deviceId, std::vector<fs::path> files) {
  if (files.empty()) co_return;
  const std::optional<core::PairedDevice> device = receiver_->store.byId(deviceId);
  if (!device) throw std::runtime_error("The phone is no longer paired");
  auto sending = receiver_->sendTo(*device, std::move(files));
  const core::OutgoingTransfer transfer = co_await std::move(sending);
  addOutgoing(transfer, *device);
  notify();
}

asio::awaitable<void> DesktopApp::cancelOutgoingNow(std::string transferId) {
  if (Outgoing* row = findRow(outgoing_, transferId)) endRow(*row, TransferStage::cancelledHere);
  notify();
  auto cancelling = receiver_->cancelOutgoing(std::move(transferId));
  co_await std::move(cancelling);
}

asio::awaitable<void> DesktopApp::cancelTransferNow(std::string transferId) {
  if (Incoming* row = findRow(incoming_, transferId)) endRow(*row, TransferStage::cancelledHere);
  notify();
  auto cancelling = receiver_->cancelTransfer(std::move(transferId));
  co_await std::move(cancelling);
}

// ---- Settings and guide

bool DesktopApp::guideOpen() {
  if (!guideOpen_) guideOpen_ = !settings_.guideSeen && receiver_->store.devices().empty();
  return *guideOpen_;
}

void DesktopApp::closeGuideNow() {
  guideOpen_ = false;
  notify();
  if (!settings_.guideSeen) {
    settings_.guideSeen = true;
    settings_.save();
  }
}

void DesktopApp::setStartWithWindowsNow(bool enabled) {
  settings_.startWithWindows = enabled;
  notify();
  settings_.save();
  applyStartWithWindows();
}

// ---- Quit

asio::awaitable<void> DesktopApp::quitNow() {
  if (quitting_) co_return;
  quitting_ = true;
  staleTimer_.cancel();
  networkTimer_.cancel();
  for (asio::steady_timer& timer : removals_) timer.cancel();
  // The service waits for a pending approval before it can stop.
  answerPairingNow(false);
  if (advertisement_) {
    try {
      co_await advertisement_->stop();
    } catch (const std::exception&) {
      // Stopping is best effort: the program ends anyway.
      core::logAbsorbed(core::LogArea::advertising, "could not stop announcing");
    }
    advertisement_.reset();
  }
  std::exception_ptr failure;
  try {
    co_await receiver_->stop();
  } catch (...) {
    failure = std::current_exception();
  }
  port_.reset();
  log().info("stopped");
  core::flushLogs();
  // The program ends even when the service did not stop cleanly; the failure is shown first.
  if (failure) frontEnd_.showError("Could not stop cleanly", reasonOf(failure));
  frontEnd_.closeProgram();
}

}  // namespace tolka::desktop
