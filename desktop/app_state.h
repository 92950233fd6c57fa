#pragma once
// What the controller shows: plain values, published as one immutable snapshot per change. The
// screens include this header alone, so it stays free of the engine's libraries.
#include "core/invite.h"
#include "desktop/library_file.h"
#include "desktop/network_problem.h"
#include "desktop/saved_files.h"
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

// Where a transfer stands, as its card shows it.
enum class TransferStage {
  waiting,           // no byte has moved yet (an outgoing transfer: the phone has not fetched yet)
  running,
  finished,
  cancelledHere,     // cancelled on this computer
  cancelledByPhone,  // cancelled (incoming) or declined (outgoing) on the phone
};

// What the pairing overlay shows, most urgent first: a phone asking, the code, the phone just paired.
enum class PairingStage { none, codeShown, phoneAsking, justPaired };

// A paired phone.
struct Phone {
  std::string id;
  std::string name;
  std::string platform;
  std::chrono::system_clock::time_point pairedAt;

  bool operator==(const Phone&) const = default;
};

// A phone that asks to pair, as it describes itself.
struct PhoneInfo {
  std::string id;
  std::string name;
  std::string platform;
};

struct Progress {
  int fileIndex = 0;  // 0-based position of the current file
  int fileCount = 0;
  std::int64_t bytesDone = 0;  // of the whole transfer
  std::int64_t totalBytes = 0;
};

// What the cards of both directions show.
struct TransferView {
  std::string id;  // transfer id
  std::string deviceId;
  std::string deviceName;
  TransferStage stage = TransferStage::waiting;
  std::optional<Progress> progress;
  // The average since the first progress report; 0 during the first second, when no estimate is shown.
  double bytesPerSecond = 0;
  std::optional<double> secondsLeft;  // whole seconds, while there is a rate

  bool ended() const {
    return stage == TransferStage::finished || stage == TransferStage::cancelledHere ||
           stage == TransferStage::cancelledByPhone;
  }
};

struct IncomingTransfer : TransferView {
  SavedFiles files;  // saved so far, in event order
};

struct QueuedFile {
  std::string id;
  std::filesystem::path path;
  std::string name;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // whole milliseconds since 1970-01-01 UTC, when queued
};

struct OutgoingState : TransferView {
  std::string devicePlatform;     // as the phone reported it: the card says how it fetches
  std::vector<QueuedFile> files;  // in the order the user gave them
  std::int64_t totalBytes = 0;
};

// The row of that transfer, or none.
template <class Row>
const Row* findTransfer(const std::vector<Row>& rows, std::string_view transferId) {
  for (const Row& row : rows) {
    if (row.id == transferId) return &row;
  }
  return nullptr;
}

struct Pairing {
  PairingStage stage = PairingStage::none;
  std::optional<core::PairingInvite> invite;  // the code on screen
  std::optional<PhoneInfo> asking;            // the phone waiting for the user's answer
  std::optional<std::string> justPaired;      // name of the phone that has just paired
};

// What the controller asks a front end to do once: each entry has a number that only grows, so a
// front end given several snapshots acts on each entry once, and one given only the newest of a
// burst misses none of the last few.
struct Arrival {  // files from a phone: the desktop notification
  // A backup brings ten thousand files at once; the notification names the first few.
  static constexpr std::size_t namedFiles = 3;
  std::uint64_t number = 0;
  std::string phoneName;
  std::size_t fileCount = 0;
  std::vector<std::string> firstNames;  // at most namedFiles
};
struct ShownError {  // "Could not reset" and its reason in one line
  std::uint64_t number = 0;
  std::string title;
  std::string reason;
};

// Calls act with every entry numbered after seen, oldest first, and moves seen on.
template <class Entry, class Act>
void actOnNew(const std::vector<Entry>& entries, std::uint64_t& seen, Act act) {
  for (const Entry& entry : entries) {
    if (entry.number <= seen) continue;
    seen = entry.number;
    act(entry);
  }
}

// Stopping: the tray icon and window go once the controller says it has stopped.
enum class QuitStage { running, stopping, stopped };

struct AppState {
  std::string name;  // the computer's name as phones see it
  ReceiverStatus status = ReceiverStatus::waiting;
  std::optional<std::string> startError;
  std::vector<std::string> addresses;
  std::optional<std::uint16_t> port;  // while the service listens
  std::uint16_t preferredPort = 0;     // the port it tries first
  bool advertising = false;            // phones can find the computer by name
  std::optional<std::string> advertiseError;
  Pairing pairing;
  std::vector<IncomingTransfer> incoming;  // in order of their first event
  std::vector<OutgoingState> outgoing;     // in the order they were queued
  std::vector<NetworkProblem> networkWarnings;
  bool guideOpen = false;
  bool loopbackOnly = false;
  bool needsFirewallExplanation = false;
  Settings settings;
  bool startupHeldBack = false;  // the sign-in entry is left out: the receiver service starts then
  std::vector<Phone> devices;  // oldest pairing first
  std::filesystem::path libraryDir;
  LibraryFiles files = std::make_shared<const std::vector<LibraryFile>>();
  bool libraryLoaded = false;

  std::string trayTooltip = "Tolka";
  std::vector<Arrival> arrivals;  // the newest few, oldest first
  std::vector<ShownError> errors;  // the newest few, oldest first
  // Grows each time the window must come forward and take the focus: a phone waits for an answer.
  std::uint64_t raiseWindow = 0;
  QuitStage quitting = QuitStage::running;
};

}  // namespace tolka::desktop
