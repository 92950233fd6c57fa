/*
 * Assembles the receiving service, library, pairing desk, transfer board and network watch from
 * the data folder, then routes commands and service events through them. A dispatched command
 * becomes a coroutine on the engine and picks its run overload; an event picks its handle
 * overload. Both change the shared members and call notify, which gathers changes until publish
 * hands one state() snapshot to the listeners. Starting moves the status from waiting through
 * starting to ready or failed, while quitting winds the parts down in order before reporting
 * stopped. Delayed callbacks test alive_ before touching the object.
 */
#include "desktop/desktop_app.h"

#include "core/files.h"
#include "core/log.h"
#include "desktop/periodic.h"
#include "desktop/port_memory.h"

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
  // The exception is rethrown because a std::exception_ptr gives no other access to its text.
  // Without a newline, find returns npos and substr keeps the whole text; "Disk full\nerrno 28"
  // becomes "Disk full".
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

// Keeps the newest few of a numbered list.
template <class Entry>
void keepNewest(std::deque<Entry>& entries, Entry entry) {
  // Pushing first and trimming after keeps the length at keptEffects or below: with 16 entries
  // held, the seventeenth drops the oldest. The remaining entries keep their numbers.
  entries.push_back(std::move(entry));
  if (entries.size() > DesktopApp::keptEffects) entries.pop_front();
}

}  // namespace

// The environment comes first, since the settings, identity and paired phones are all read from
// its data folder. An exception in any of these steps leaves before a controller exists, so
// nothing is half started.
std::unique_ptr<DesktopApp> DesktopApp::load(asio::any_io_executor executor, DesktopOptions options) {
  Environment environment = options.environment ? *options.environment : Environment::read();
  Settings settings = Settings::load(environment.dataFolder / "settings.json", environment.defaultSaveDir);
  core::ReceiverIdentity identity = core::ReceiverIdentity::loadOrCreate(environment.dataFolder / "identity.json");
  core::PairedDeviceStore store = core::PairedDeviceStore::load(environment.dataFolder / "devices.json");
  // An address given in the options wins; the loopback setting fills in just a missing one.
  if (!options.bindAddress && environment.loopbackOnly) options.bindAddress = asio::ip::address_v4::loopback();
  // Zero means that the caller chose no fallback port, so the one start() stored in an earlier run
  // is used. An explicit fallback leaves the stored port unread.
  if (options.receiver.fallbackPort == 0) options.receiver.fallbackPort = rememberedPort(environment.dataFolder);
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<DesktopApp> app(new DesktopApp(executor, std::move(options), std::move(environment),
                                                 std::move(settings), std::move(store), std::move(identity)));
  assert(app->onEngine());
  // The raw pointer is enough here because the subscription is a member of the object it points
  // to.
  app->subscription_ =
      app->receiver_->events().subscribe([app = app.get()](const core::ReceiverEvent& event) { app->onEvent(event); });
  app->applyStartWithWindows();
  // Detached, so load returns before the folder has been scanned. Until then snapshots carry
  // libraryLoaded as the library reports it, and the library's listener publishes the result
  // later.
  asio::co_spawn(executor, app->library_.load(), asio::detached);
  log().info("loaded: data folder {}, save folder {}{}", app->environment_.dataFolder.string(),
             app->settings_.saveDir.string(), app->environment_.loopbackOnly ? ", loopback only" : "");
  return app;
}

// Members are initialised in the order the header declares them, and that order matters: the
// library, pairing desk and later parts read options_, settings_ or *receiver_. The approval
// callback handed to the service refers to pairing_, which is built after it, so it must not be
// called during construction.
DesktopApp::DesktopApp(asio::any_io_executor executor, DesktopOptions options, Environment environment,
                       Settings settings, core::PairedDeviceStore store, core::ReceiverIdentity identity)
    : executor_(executor),
      options_(std::move(options)),
      environment_(std::move(environment)),
      settings_(std::move(settings)),
      receiver_(std::make_unique<core::TolkaReceiver>(
          executor, options_.bindAddress, [this](core::DeviceInfo device) { return pairing_.ask(std::move(device)); },
          std::move(store), std::move(identity), environment_.displayName, environment_.dataFolder / "outbox",
          settings_.saveDir, options_.receiver)),
      library_(executor, settings_.saveDir, options_.watchFolder, options_.timings.libraryDebounce),
      pairing_(executor, *receiver_, options_.timings.approvalLimit, [this] { notify(); }, [this] { ++raiseWindow_; }),
      transfers_(executor,
                 {options_.timings.staleAfter, options_.timings.finishedRemoval, options_.timings.cancelledRemoval},
                 [this](const std::string& deviceId) { return receiver_->store().byId(deviceId).has_value(); },
                 [this] { notify(); }),
      networks_(executor, options_.readNetworks, options_.timings.networkCheck, [this] { notify(); }),
      staleTimer_(executor),
      publishTimer_(executor) {
  library_.listen([this] { notify(); });
}

// Members die in reverse order of declaration. alive_ is declared last and so goes first, which
// makes the weak pointers in waiting handlers expire before the state they would use is destroyed.
DesktopApp::~DesktopApp() = default;

bool DesktopApp::onEngine() const {
  if (const auto* io = executor_.target<asio::io_context::executor_type>()) return io->running_in_this_thread();
  return true;  // another kind of executor cannot tell
}

void DesktopApp::listen(Listener listener) {
  assert(onEngine());
  listeners_.push_back(std::move(listener));
}

// Each call fills a new object, so a snapshot already handed out does not change when the
// controller does. The call can also settle whether the guide is open, which is why it is not
// const.
std::shared_ptr<const AppState> DesktopApp::state() {
  assert(onEngine());
  auto state = std::make_shared<AppState>();
  state->name = receiver_->name();
  state->status = status_;
  state->startError = startError_;
  state->addresses = addresses_;
  state->port = port_;
  state->preferredPort = options_.receiver.preferredPort;
  state->advertising = advertisement_ != nullptr;
  state->advertiseError = advertiseError_;
  state->startupHeldBack = options_.startup && options_.startup->heldBack();
  state->pairing = pairing_.shown();
  state->incoming = transfers_.incoming();
  state->outgoing = transfers_.outgoing();
  state->networkWarnings = networks_.warnings();
  state->guideOpen = guideOpen();
  state->loopbackOnly = environment_.loopbackOnly;
  state->needsFirewallExplanation = needsFirewallExplanation();
  state->settings = settings_;
  for (const core::PairedDevice& device : receiver_->store().devices()) {
    state->devices.push_back({device.id, device.name, device.platform, device.pairedAt});
  }
  state->libraryDir = library_.dir();
  state->files = library_.files();
  state->libraryLoaded = library_.loaded();
  state->trayTooltip = trayTooltip_;
  state->arrivals.assign(arrivals_.begin(), arrivals_.end());
  state->errors.assign(errors_.begin(), errors_.end());
  state->raiseWindow = raiseWindow_;
  state->quitting = quitting_;
  return state;
}

void DesktopApp::notify() {
  // One pending publish covers later changes too, because the snapshot is built when it runs and
  // not when it is requested. Without listeners nothing is scheduled; state() still gives the
  // current values.
  if (listeners_.empty() || publishPending_) return;
  publishPending_ = true;
  // The default argument lets one lambda serve both asio::post, which passes nothing, and the
  // timer, which passes an error code. A cancelled wait arrives with an error and publishes
  // nothing.
  auto publishing = [this, alive = std::weak_ptr<const bool>(alive_)](boost::system::error_code ec = {}) {
    if (!ec && !alive.expired()) publish();
  };
  // With a 50 ms interval and a snapshot at 0 ms, changes at 10, 20 and 30 ms share the snapshot
  // due at 50 ms. If the next change comes at 120 ms, the due time of 100 ms has passed and it is
  // posted at once.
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
  // Cleared before the listeners run, so that a change made by a listener can schedule another
  // snapshot instead of being taken as already covered.
  publishPending_ = false;
  lastPublished_ = Clock::now();
  const std::shared_ptr<const AppState> snapshot = state();
  for (const Listener& listener : listeners_) listener(snapshot);
}

void DesktopApp::showError(std::string title, std::string reason) {
  log().warn("{}: {}", title, reason);
  // Errors and arrivals draw from one counter: error 1, arrival 2, error 3 leaves 1 and 3 in
  // errors_ and 2 in arrivals_. Numbers rise within each list but may have gaps.
  keepNewest(errors_, ShownError{++effectsNumbered_, std::move(title), std::move(reason)});
  notify();
}

// ---- Commands

std::future<void> DesktopApp::dispatch(Command command) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> result = done->get_future();
  const std::weak_ptr<const bool> alive = alive_;
  // Taken before the command is moved into the coroutine below, and kept as a string of its own
  // for the completion handler.
  std::string title(failureTitle(command));
  asio::co_spawn(
      executor_,
      [this, command = std::move(command), alive]() mutable -> asio::awaitable<void> {
        // The controller may be destroyed between the dispatch and this turn of the engine, so
        // this check comes before the first use of this.
        if (alive.expired()) throw std::runtime_error("Tolka is closing");
        // The command lives in this lambda until its run ends, so run borrows it.
        auto running = std::visit([this](auto& c) { return run(c); }, command);
        co_await std::move(running);
      },
      [this, done, alive, title = std::move(title)](std::exception_ptr error) {
        // The failure goes two ways: to the snapshot while the controller lives, and to the future
        // in either case. A caller that ignores the future therefore still gets the error on
        // screen.
        if (error && !alive.expired()) showError(title, reasonOf(error));
        if (error) {
          done->set_exception(error);
        } else {
          done->set_value();
        }
      });
  return result;
}

// Does nothing while the firewall explanation is still due; AcknowledgeFirewall then does the
// starting.
asio::awaitable<void> DesktopApp::run(StartIfReady&) {
  if (settings_.firewallExplained || environment_.loopbackOnly) co_await start();
}

asio::awaitable<void> DesktopApp::run(AcknowledgeFirewall&) {
  // Saved before the start, so the acknowledgement is kept even if the service fails to start.
  settings_.firewallExplained = true;
  settings_.save();
  co_await start();
}

asio::awaitable<void> DesktopApp::run(AnswerPairing& command) {
  pairing_.answer(command.approve);
  co_return;
}

asio::awaitable<void> DesktopApp::run(ShowPairingCode&) {
  showPairingCode();
  notify();
  co_return;
}

asio::awaitable<void> DesktopApp::run(HidePairingCode&) {
  pairing_.hideCode();
  notify();
  co_return;
}

asio::awaitable<void> DesktopApp::run(DismissJustPaired&) {
  pairing_.dismissJustPaired();
  notify();
  co_return;
}

asio::awaitable<void> DesktopApp::run(Unpair& command) {
  co_await unpair(command.deviceId);
  notify();
}

// Refuses a waiting request first, then unpairs the phones one after another. An exception from
// one unpairing ends the command there, leaving the remaining phones paired and the board
// uncleared.
asio::awaitable<void> DesktopApp::run(Reset&) {
  pairing_.answer(false);
  // Unpairing stops everything a phone has running, shown or not.
  const std::vector<core::PairedDevice> devices = receiver_->store().devices();
  for (const core::PairedDevice& device : devices) co_await unpair(device.id);
  transfers_.clear();
  pairing_.dismissJustPaired();
  showPairingCode();
  notify();
}

// The service switches first. If it throws, the settings and the library still point to the old
// folder, so the three stay in agreement.
asio::awaitable<void> DesktopApp::run(ChangeSaveDir& command) {
  auto moving = receiver_->setSaveDir(command.folder);
  co_await std::move(moving);
  settings_.saveDir = command.folder;
  settings_.save();
  auto listing = library_.setDir(command.folder);
  co_await std::move(listing);
  notify();
}

asio::awaitable<void> DesktopApp::run(SendToPhone& command) {
  // An empty selection counts as success: the future becomes ready without an error and nothing is
  // sent.
  if (command.files.empty()) co_return;
  // Held as a copy, because the coroutine suspends while sending and the phone's details are
  // needed again afterwards for the board.
  const std::optional<core::PairedDevice> device = receiver_->store().byId(command.deviceId);
  if (!device) throw std::runtime_error("The phone is no longer paired");
  auto sending = receiver_->sendTo(*device, std::move(command.files));
  const core::OutgoingTransfer transfer = co_await std::move(sending);
  transfers_.addOutgoing(transfer, *device);
  notify();
}

asio::awaitable<void> DesktopApp::run(CancelTransfer& command) {
  // The board is updated and a snapshot requested before the service is awaited, so the screen
  // need not wait for the cancellation. The id is moved away below, so the board has to use it
  // first.
  transfers_.cancelIncoming(command.transferId);
  notify();
  auto cancelling = receiver_->cancelTransfer(std::move(command.transferId));
  co_await std::move(cancelling);
}

asio::awaitable<void> DesktopApp::run(CancelOutgoing& command) {
  transfers_.cancelOutgoing(command.transferId);
  notify();
  auto cancelling = receiver_->cancelOutgoing(std::move(command.transferId));
  co_await std::move(cancelling);
}

asio::awaitable<void> DesktopApp::run(PutAsideNetworkWarning& command) {
  networks_.putAside(std::move(command.problem));
  notify();
  co_return;
}

asio::awaitable<void> DesktopApp::run(OpenGuide&) {
  guideOpen_ = true;
  notify();
  co_return;
}

// The settings file is written just the first time the guide is closed; later closings change the
// screen state alone.
asio::awaitable<void> DesktopApp::run(CloseGuide&) {
  guideOpen_ = false;
  notify();
  if (!settings_.guideSeen) {
    settings_.guideSeen = true;
    settings_.save();
  }
  co_return;
}

asio::awaitable<void> DesktopApp::run(SetStartWithWindows& command) {
  settings_.startWithWindows = command.enabled;
  notify();
  settings_.save();
  applyStartWithWindows();
  co_return;
}

asio::awaitable<void> DesktopApp::run(Quit&) {
  // A repeated Quit returns at once, so its future can be ready while the first one is still
  // stopping. To learn that the end is reached, watch for QuitStage::stopped in the snapshot.
  if (quitting_ != QuitStage::running) co_return;
  quitting_ = QuitStage::stopping;
  notify();
  staleTimer_.cancel();
  networks_.stop();
  transfers_.stop();
  // The service waits for a pending approval before it can stop.
  pairing_.answer(false);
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
    // Kept rather than thrown on, since leaving here would skip the stopped stage that tells the
    // front ends to end.
    failure = std::current_exception();
  }
  port_.reset();
  log().info("stopped");
  core::flushLogs();
  // The program ends even when the service did not stop cleanly; the failure is shown first.
  if (failure) showError(std::string(Quit::failure), reasonOf(failure));
  quitting_ = QuitStage::stopped;
  notify();
}

// ---- Start

asio::awaitable<void> DesktopApp::start() {
  // A second start would open a second server beside the first.
  if (status_ != ReceiverStatus::waiting) co_return;
  // The status does not return to waiting, so after a failed start another start command in the
  // same run has no effect.
  status_ = ReceiverStatus::starting;
  notify();
  try {
    co_await receiver_->start();
    port_ = receiver_->port();
    // Kept, so that the next run falls back to the same port and firewall rules made for it
    // keep working.
    const core::ReceiverOptions& ports = options_.receiver;
    // Say the preferred port is 5000, the fallback 5001 and the service got 5002: then 5002 is
    // stored. Getting 5000 or 5001 stores nothing, and neither does a preferred port of 0.
    if (ports.preferredPort != 0 && *port_ != ports.preferredPort && *port_ != ports.fallbackPort) {
      rememberPort(environment_.dataFolder, *port_);
    }
    addresses_ = shownAddresses();
    status_ = ReceiverStatus::ready;
    rebuildOutgoing();
    log().info("receiving as \"{}\" on port {}", receiver_->name(), *port_);
  } catch (const std::exception& e) {
    status_ = ReceiverStatus::failed;
    startError_ = e.what();
    log().error("could not start: {}", e.what());
  }
  notify();
  // Awaited, so the sweep and the network watch begin once announcing has succeeded or failed. The
  // sweep is set up after a failed start as well; the network watch needs a ready service that is
  // not limited to loopback.
  if (status_ == ReceiverStatus::ready) co_await advertise();
  repeatEvery(staleTimer_, options_.timings.staleSweep, alive_, [this] {
    if (transfers_.sweepStale()) notify();
  });
  if (status_ == ReceiverStatus::ready && !environment_.loopbackOnly) networks_.start();
}

// The transfers already in the outbox, for the phones that are still paired.
void DesktopApp::rebuildOutgoing() {
  for (const core::OutgoingTransfer& transfer : receiver_->outgoing()) {
    if (const std::optional<core::PairedDevice> device = receiver_->store().byId(transfer.deviceId)) {
      transfers_.addOutgoing(transfer, *device);
    }
  }
}

std::vector<std::string> DesktopApp::shownAddresses() const {
  if (environment_.loopbackOnly) return {"127.0.0.1"};
  return options_.localAddresses();
}

bool DesktopApp::needsFirewallExplanation() const { return !settings_.firewallExplained && !environment_.loopbackOnly; }

// Failures derived from std::exception end here as advertiseError_, so start() carries on without
// an announcement.
asio::awaitable<void> DesktopApp::advertise() {
  try {
    std::unique_ptr<Advertisement> advertisement = options_.broadcaster->create(
        executor_,
        tolkaService(receiver_->name(), receiver_->port(), receiver_->identity().id, environment_.loopbackOnly));
    co_await advertisement->prepare();
    co_await advertisement->start();
    // Stored after both steps succeeded. Until then snapshots report no advertising, and an
    // exception destroys the unfinished announcement with the local pointer.
    advertisement_ = std::move(advertisement);
    core::logger(core::LogArea::advertising).info("announced \"{}\" on port {}", receiver_->name(), *port_);
  } catch (const std::exception& e) {
    // The service keeps running; phones use the addresses they paired with.
    advertiseError_ = e.what();
    // At info: the terminal and the window say it already, in their own words.
    core::logger(core::LogArea::advertising).info("not announced: {}", e.what());
  }
  notify();
}

// Leaves the sign-in entry untouched without a startup service, on loopback, or when the
// environment sets its own home. The user's choice is still stored by the command. Running this at
// load brings the entry in line with the saved setting.
void DesktopApp::applyStartWithWindows() {
  if (!options_.startup || environment_.loopbackOnly || environment_.tolkaHomeSet) return;
  options_.startup->set(settings_.startWithWindows);
}

// ---- Events of the service

void DesktopApp::onEvent(const core::ReceiverEvent& event) {
  // The visit selects the handler by the event's type. The snapshot is requested here for every
  // event, so handlers need not call notify themselves.
  std::visit([this](const auto& e) { handle(e); }, event);
  notify();
}

// Overload resolution prefers a non-template handler for an exact match, so this one receives just
// the event types without a handler of their own.
void DesktopApp::handle(const auto& event) { transfers_.on(event); }

void DesktopApp::handle(const core::FileSaved& event) {
  transfers_.on(event);
  library_.changed();
}

void DesktopApp::handle(const core::TransferFinished& event) {
  // Late news of an unpaired phone is not announced either.
  if (!transfers_.on(event)) return;
  const std::size_t count = event.files.size();
  // Just the first namedFiles names are kept, while count holds the full number, so a front end
  // can tell how many are left unnamed.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::min(count, Arrival::namedFiles); ++i) {
    names.push_back(core::baseName(event.files[i].string()));
  }
  // One file gives its name, as in "received a.jpg from Anna"; three give "received 3 files from
  // Anna". The text is built before names is moved into the arrival.
  const std::string summary = count == 1 ? names.front() : std::to_string(count) + " files";
  trayTooltip_ = "Tolka: received " + summary + " from " + event.device.name;
  keepNewest(arrivals_, Arrival{++effectsNumbered_, event.device.name, count, std::move(names)});
}

void DesktopApp::handle(const core::OutgoingFinished& event) {
  transfers_.on(event);
  trayTooltip_ = "Tolka: " + event.device.name + " has your files";
}

void DesktopApp::handle(const core::PartialFolderRefused& event) {
  showError("Unfinished transfers cannot be kept", event.message);
}

void DesktopApp::handle(const core::DevicePaired& event) { pairing_.paired(event); }

// ---- Pairing

void DesktopApp::showPairingCode() {
  // Without a ready service there is no code to show, so the request is dropped silently. Reset
  // relies on this when it runs before the start.
  if (status_ != ReceiverStatus::ready) return;
  // Read again for each code, since the computer may have changed networks since the start.
  addresses_ = shownAddresses();
  pairing_.showCode(addresses_);
}

// ---- Phones and settings

asio::awaitable<void> DesktopApp::unpair(const std::string& deviceId) {
  // Looked up before unpairing so the log can give the phone's name; an unknown id is logged as it
  // is. The id is a reference used after a suspension, so callers must keep the string alive until
  // this ends.
  const std::optional<core::PairedDevice> device = receiver_->store().byId(deviceId);
  auto unpairing = receiver_->unpair(deviceId);
  co_await std::move(unpairing);
  transfers_.forgetPhone(deviceId);
  core::logger(core::LogArea::pairing).info("unpaired \"{}\"", device ? device->name : deviceId);
}

bool DesktopApp::guideOpen() {
  // Decided on first use and then remembered: a new user without phones gets the guide, and
  // pairing one does not close it midway. OpenGuide and CloseGuide override the remembered value.
  if (!guideOpen_) guideOpen_ = !settings_.guideSeen && receiver_->store().devices().empty();
  return *guideOpen_;
}

}  // namespace tolka::desktop
