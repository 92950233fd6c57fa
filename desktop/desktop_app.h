#pragma once
// The controller: owns the service and everything the window shows, turns the service's events
// into state, offers one action per user command and publishes a snapshot after every change.
//
// It lives on the engine thread. Its actions may be called from any thread: each one runs itself
// on the engine and never blocks the caller.
#include "core/async/one_shot.h"
#include "core/receiver/receiver.h"
#include "core/system.h"
#include "desktop/advertiser.h"
#include "desktop/app_state.h"
#include "desktop/file_library.h"
#include "desktop/front_end.h"
#include "desktop/network_check.h"
#include "desktop/rate_estimate.h"
#include "desktop/settings.h"
#include "desktop/startup.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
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
  static std::unique_ptr<DesktopApp> load(boost::asio::any_io_executor engine, FrontEnd& frontEnd,
                                          DesktopOptions options = {});
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Called on the engine thread with a new snapshot after every change, in registration order.
  void listen(Listener listener);
  // The current state; on the engine thread.
  std::shared_ptr<const AppState> state();

  // ---- Actions: callable from any thread. Each runs on the engine; a failure reaches
  // FrontEnd::showError. The future is ready once the action has run (and holds its failure).

  // Starts once the firewall has been explained, or at once on loopback.
  std::future<void> startIfReady();
  std::future<void> acknowledgeFirewall();
  std::future<void> answerPairing(bool approve);
  // A fresh pairing code; refused unless the service is ready.
  std::future<void> showPairingCode();
  std::future<void> hidePairingCode();
  std::future<void> dismissJustPaired();
  // Forgets the phone and stops everything it has running.
  std::future<void> unpair(std::string deviceId);
  // Forgets all phones and transfers, then shows a new pairing code.
  std::future<void> reset();
  std::future<void> changeSaveDir(std::filesystem::path folder);
  std::future<void> cancelTransfer(std::string transferId);
  // Queues files for a phone; an empty list does nothing.
  std::future<void> sendToPhone(std::string deviceId, std::vector<std::filesystem::path> files);
  std::future<void> cancelOutgoing(std::string transferId);
  std::future<void> putAsideNetworkWarning(NetworkProblem problem);
  std::future<void> openGuide();
  std::future<void> closeGuide();
  std::future<void> setStartWithWindows(bool enabled);
  // Stops the timers, the advertisement and the service, then ends the program (also after a
  // failure on the way, which is shown first).
  std::future<void> quit();

 private:
  struct PairingRequest {
    PairingRequest(core::DeviceInfo device, boost::asio::any_io_executor executor)
        : device(std::move(device)), answer(std::move(executor)) {}
    core::DeviceInfo device;
    core::OneShot<bool> answer;  // completed at most once
  };
  // A transfer row with what the controller measures but does not publish.
  struct Incoming {
    IncomingTransfer shown;
    RateEstimate rate;
    std::chrono::steady_clock::time_point lastActivity;
  };
  struct Outgoing {
    OutgoingState shown;
    RateEstimate rate;
  };

  DesktopApp(boost::asio::any_io_executor executor, FrontEnd& frontEnd, DesktopOptions options, Environment environment,
             Settings settings, core::PairedDeviceStore store, core::ReceiverIdentity identity);

  // Runs work on the engine; its failure is shown under failureTitle.
  std::future<void> act(std::string failureTitle, std::function<boost::asio::awaitable<void>()> work);
  bool onEngine() const;

  boost::asio::awaitable<void> start();
  boost::asio::awaitable<void> advertise();
  boost::asio::awaitable<void> checkNetworks();
  boost::asio::awaitable<bool> askToPair(core::DeviceInfo device);
  void answerPairingNow(bool approve);
  void showPairingCodeNow();
  boost::asio::awaitable<void> unpairNow(std::string deviceId);
  boost::asio::awaitable<void> resetNow();
  boost::asio::awaitable<void> changeSaveDirNow(std::filesystem::path folder);
  boost::asio::awaitable<void> cancelTransferNow(std::string transferId);
  boost::asio::awaitable<void> sendToPhoneNow(std::string deviceId, std::vector<std::filesystem::path> files);
  boost::asio::awaitable<void> cancelOutgoingNow(std::string transferId);
  void closeGuideNow();
  void setStartWithWindowsNow(bool enabled);
  boost::asio::awaitable<void> quitNow();
  void applyStartWithWindows();
  std::vector<std::string> shownAddresses() const;
  bool needsFirewallExplanation() const;
  std::vector<NetworkProblem> networkWarnings() const;
  bool guideOpen();

  void onEvent(const core::ReceiverEvent& event);
  void handle(const core::TransferProgress& event);
  void handle(const core::FileSaved& event);
  void handle(const core::TransferFinished& event);
  void handle(const core::TransferCancelled& event);
  void handle(const core::DevicePaired& event);
  void handle(const core::OutgoingProgress& event);
  void handle(const core::OutgoingFinished& event);
  void handle(const core::OutgoingCancelled& event);
  void handle(const core::PartialFolderRefused& event);
  // The row of the transfer; created for a phone that is still paired, else none.
  Incoming* incomingEntry(const std::string& transferId, const core::PairedDevice& device);
  void addOutgoing(const core::OutgoingTransfer& transfer, const core::PairedDevice& device);
  void rebuildOutgoing();
  void forgetPhone(const std::string& deviceId);
  template <class Entry>
  void removeLater(std::vector<Entry> DesktopApp::*entries, std::string transferId,
                   std::chrono::steady_clock::duration delay);
  void sweepStale();
  void everyPeriod(boost::asio::steady_timer& timer, std::chrono::steady_clock::duration period,
                   void (DesktopApp::*work)());
  void runNetworkCheck();
  // Publishes a snapshot soon: after what the engine has queued now, and no sooner than
  // publishInterval after the last one.
  void notify();
  void publish();

  boost::asio::any_io_executor executor_;
  FrontEnd& frontEnd_;
  DesktopOptions options_;
  Environment environment_;
  Settings settings_;
  std::unique_ptr<core::TolkaReceiver> receiver_;
  FileLibrary library_;
  ReceiverStatus status_ = ReceiverStatus::waiting;
  std::optional<std::string> startError_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> addresses_;
  std::optional<std::string> advertiseError_;
  std::optional<core::PairingInvite> invite_;
  std::shared_ptr<PairingRequest> pairingRequest_;
  std::optional<std::string> justPaired_;
  std::vector<Incoming> incoming_;  // in insertion order
  std::vector<Outgoing> outgoing_;  // in insertion order
  std::unique_ptr<Advertisement> advertisement_;
  boost::asio::steady_timer staleTimer_;
  boost::asio::steady_timer networkTimer_;
  std::list<boost::asio::steady_timer> removals_;
  std::vector<NetworkProblem> problems_;
  std::unordered_set<NetworkProblem, NetworkProblemHash> putAside_;
  std::optional<bool> guideOpen_;
  bool quitting_ = false;
  std::vector<Listener> listeners_;
  boost::asio::steady_timer publishTimer_;
  bool publishPending_ = false;
  std::chrono::steady_clock::time_point lastPublished_;
  core::EventChannel<core::ReceiverEvent>::Subscription subscription_;
  // Timers and waits that end after the controller is gone check this first.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace tolka::desktop
