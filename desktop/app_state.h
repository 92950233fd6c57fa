#pragma once
// What the controller shows: plain values, published as one immutable snapshot per change.
#include "core/device_store.h"
#include "core/invite.h"
#include "core/outbox.h"
#include "core/protocol.h"
#include "core/receiver_events.h"
#include "desktop/file_library.h"
#include "desktop/network_check.h"
#include "desktop/settings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolka::desktop {

enum class ReceiverStatus { waiting, starting, ready, failed };

// Average rate since the first progress report of a transfer.
struct RateEstimate {
  std::optional<std::chrono::steady_clock::time_point> stopwatch;  // started at the first report
  std::int64_t startBytes = 0;
  double bytesPerSecond = 0;

  // Left at its last value until more than one second has passed since the first report, so no
  // time estimate is shown from a burst at the start.
  void updateRate(std::int64_t bytesDone, std::chrono::steady_clock::time_point now);
};

struct IncomingTransfer : RateEstimate {
  std::string id;
  std::string deviceName;
  std::optional<core::TransferProgress> progress;
  std::vector<std::filesystem::path> files;  // saved so far, in event order
  bool finished = false;
  bool cancelled = false;
  bool cancelledByPhone = false;
  std::chrono::steady_clock::time_point lastActivity;

  void update(const core::TransferProgress& event, std::chrono::steady_clock::time_point now);
};

struct OutgoingState : RateEstimate {
  core::OutgoingTransfer transfer;
  std::string deviceName;
  std::optional<core::OutgoingProgress> progress;
  bool finished = false;
  bool cancelled = false;
  bool cancelledByPhone = false;  // the phone declined

  void update(const core::OutgoingProgress& event, std::chrono::steady_clock::time_point now);
};

struct AppState {
  std::string name;  // the computer's name as phones see it
  ReceiverStatus status = ReceiverStatus::waiting;
  std::optional<std::string> startError;
  std::vector<std::string> addresses;
  std::optional<std::uint16_t> port;  // while the service listens
  std::optional<std::string> advertiseError;
  bool advertising = false;
  std::optional<core::PairingInvite> invite;
  std::optional<core::DeviceInfo> pairingRequest;  // the phone waiting for the user's answer
  std::optional<std::string> justPaired;
  std::vector<IncomingTransfer> incoming;  // in order of their first event
  std::vector<OutgoingState> outgoing;     // in the order they were queued
  std::vector<NetworkProblem> networkWarnings;
  bool guideOpen = false;
  bool loopbackOnly = false;
  bool needsFirewallExplanation = false;
  Settings settings;
  std::vector<core::PairedDevice> devices;
  std::filesystem::path libraryDir;
  LibraryFiles files;
  bool libraryLoaded = false;
};

}  // namespace tolka::desktop
