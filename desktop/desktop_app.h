#pragma once
// The controller: owns the service and everything the window shows, turns the service's events
// into state, runs the user's commands and publishes a snapshot after every change. What a front
// end must do once (a notification, an error, raising the window, ending) is part of the snapshot
// too: data flows one way, from the service through the controller to the screens.
//
// It lives on the engine thread. Commands may be dispatched from any thread: each runs itself on
// the engine and never blocks the caller.
#include "core/receiver.h"
#include "core/system.h"
#include "desktop/advertiser.h"
#include "desktop/app_state.h"
#include "desktop/command.h"
#include "desktop/file_library.h"
#include "desktop/network_check.h"
#include "desktop/network_watch.h"
#include "desktop/pairing_desk.h"
#include "desktop/settings.h"
#include "desktop/startup.h"
#include "desktop/transfer_board.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolka::desktop {

// Every period of the controller, in one place so that tests can shorten them.
struct DesktopTimings {
  std::chrono::steady_clock::duration staleSweep = std::chrono::seconds(5);
  std::chrono::steady_clock::duration staleAfter = std::chrono::seconds(20);
  std::chrono::steady_clock::duration networkCheck = std::chrono::seconds(20);
  std::chrono::steady_clock::duration finishedRemoval = std::chrono::seconds(8);
  std::chrono::steady_clock::duration cancelledRemoval = std::chrono::seconds(5);
  // Shorter than the service's own limit, so the service always gets the controller's answer.
  std::chrono::steady_clock::duration approvalLimit = std::chrono::seconds(58);
  std::chrono::milliseconds libraryDebounce{300};
  // Snapshots are published at most this often: a burst of events (thousands of small files)
  // makes one snapshot, not one per event. Zero: once per turn of the engine.
  std::chrono::steady_clock::duration publishInterval = std::chrono::milliseconds(50);
};

// The platform services, surroundings and periods the controller is built with.
struct DesktopOptions {
  core::ReceiverOptions receiver;
  DesktopTimings timings;
  // None: read from the process's environment when the controller loads.
  std::optional<Environment> environment;
  std::shared_ptr<Broadcaster> broadcaster = systemBroadcaster();
  // None: the program leaves the sign-in entry alone (the headless receiver does not own it).
  std::shared_ptr<StartupEntry> startup = systemStartupEntry();
  NetworkReader readNetworks = desktop::readNetworks;
  WatchFolder watchFolder = desktop::watchFolder;
  std::function<std::vector<std::string>()> localAddresses = core::localIPv4Addresses;
  // Tests keep the service on loopback while TOLKA_LOOPBACK is not set.
  std::optional<boost::asio::ip::address> bindAddress;
};

class DesktopApp {
 public:
  using Listener = std::function<void(const std::shared_ptr<const AppState>&)>;

  // Builds the service and the controller from the data folder and starts loading the library.
  // Runs on the engine thread. Throws when the data folder, the identity or the paired phones
  // cannot be read.
  static std::unique_ptr<DesktopApp> load(boost::asio::any_io_executor engine, DesktopOptions options = {});
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Called on the engine thread with a new snapshot after every change, in registration order.
  void listen(Listener listener);
  // The current state; on the engine thread.
  std::shared_ptr<const AppState> state();

  // Runs the command on the engine; callable from any thread. A failure is shown in the
  // snapshot's errors under the command's title. The future is ready once the command has run
  // (and holds its failure).
  std::future<void> dispatch(Command command);

  // How many notifications and errors the snapshot keeps for a front end to catch up on.
  static constexpr std::size_t keptEffects = 16;

 private:
  DesktopApp(boost::asio::any_io_executor executor, DesktopOptions options, Environment environment,
             Settings settings, core::PairedDeviceStore store, core::ReceiverIdentity identity);

  bool onEngine() const;

  // The commands, one each.
  boost::asio::awaitable<void> run(StartIfReady);
  boost::asio::awaitable<void> run(AcknowledgeFirewall);
  boost::asio::awaitable<void> run(AnswerPairing command);
  boost::asio::awaitable<void> run(ShowPairingCode);
  boost::asio::awaitable<void> run(HidePairingCode);
  boost::asio::awaitable<void> run(DismissJustPaired);
  boost::asio::awaitable<void> run(Unpair command);
  boost::asio::awaitable<void> run(Reset);
  boost::asio::awaitable<void> run(ChangeSaveDir command);
  boost::asio::awaitable<void> run(SendToPhone command);
  boost::asio::awaitable<void> run(CancelTransfer command);
  boost::asio::awaitable<void> run(CancelOutgoing command);
  boost::asio::awaitable<void> run(PutAsideNetworkWarning command);
  boost::asio::awaitable<void> run(OpenGuide);
  boost::asio::awaitable<void> run(CloseGuide);
  boost::asio::awaitable<void> run(SetStartWithWindows command);
  boost::asio::awaitable<void> run(Quit);

  boost::asio::awaitable<void> start();
  boost::asio::awaitable<void> advertise();
  void showPairingCode();
  boost::asio::awaitable<void> unpair(const std::string& deviceId);
  void applyStartWithWindows();
  std::vector<std::string> shownAddresses() const;
  bool needsFirewallExplanation() const;
  bool guideOpen();
  void rebuildOutgoing();

  void onEvent(const core::ReceiverEvent& event);
  void handle(const core::TransferFinished& event);
  void handle(const core::OutgoingFinished& event);
  void handle(const core::FileSaved& event);
  void handle(const core::DevicePaired& event);
  void handle(const core::PartialFolderRefused& event);
  void handle(const auto& event);  // the rest concern the transfers alone

  // Effects for the front ends, numbered.
  void showError(std::string title, std::string reason);
  // Publishes a snapshot soon: after what the engine has queued now, and no sooner than
  // publishInterval after the last one.
  void notify();
  void publish();

  boost::asio::any_io_executor executor_;
  DesktopOptions options_;
  Environment environment_;
  Settings settings_;
  std::unique_ptr<core::TolkaReceiver> receiver_;
  FileLibrary library_;
  PairingDesk pairing_;
  TransferBoard transfers_;
  NetworkWatch networks_;
  ReceiverStatus status_ = ReceiverStatus::waiting;
  std::optional<std::string> startError_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> addresses_;
  std::optional<std::string> advertiseError_;
  std::unique_ptr<Advertisement> advertisement_;
  boost::asio::steady_timer staleTimer_;
  std::optional<bool> guideOpen_;
  std::string trayTooltip_ = "Tolka";
  std::deque<Arrival> arrivals_;
  std::deque<ShownError> errors_;
  std::uint64_t effectsNumbered_ = 0;
  std::uint64_t raiseWindow_ = 0;
  QuitStage quitting_ = QuitStage::running;
  std::vector<Listener> listeners_;
  boost::asio::steady_timer publishTimer_;
  bool publishPending_ = false;
  std::chrono::steady_clock::time_point lastPublished_;
  core::EventChannel<core::ReceiverEvent>::Subscription subscription_;
  // Timers and waits that end after the controller is gone check this first.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace tolka::desktop
