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
#include <string_view>
#include <utility>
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

// What both directions of transfer show: the last progress report and how the transfer ended.
template <class Progress>
struct TransferRow : RateEstimate {
  std::string deviceName;
  std::optional<Progress> progress;
  bool finished = false;
  bool cancelled = false;
  bool cancelledByPhone = false;  // for outgoing transfers: the phone declined

  bool ended() const { return finished || cancelled; }
  void update(const Progress& event, std::chrono::steady_clock::time_point now) {
    updateRate(event.bytesDone, now);
    progress = event;
  }
};

struct IncomingTransfer : TransferRow<core::TransferProgress> {
  std::string id;
  std::vector<std::filesystem::path> files;  // saved so far, in event order
  std::chrono::steady_clock::time_point lastActivity;

  const std::string& transferId() const { return id; }
  void update(const core::TransferProgress& event, std::chrono::steady_clock::time_point now) {
    TransferRow::update(event, now);
    lastActivity = now;
  }
};

struct OutgoingState : TransferRow<core::OutgoingProgress> {
  core::OutgoingTransfer transfer;

  const std::string& transferId() const { return transfer.id; }
};

// The row of that transfer, or none.
template <class Row>
const Row* findTransfer(const std::vector<Row>& rows, std::string_view transferId) {
  for (const Row& row : rows) {
    if (row.transferId() == transferId) return &row;
  }
  return nullptr;
}
template <class Row>
Row* findTransfer(std::vector<Row>& rows, std::string_view transferId) {
  return const_cast<Row*>(findTransfer(std::as_const(rows), transferId));
}

struct AppState {
  std::string name;  // the computer's name as phones see it
  ReceiverStatus status = ReceiverStatus::waiting;
  std::optional<std::string> startError;
  std::vector<std::string> addresses;
  std::optional<std::uint16_t> port;  // while the service listens
  std::uint16_t preferredPort = 0;     // the port it tries first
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
