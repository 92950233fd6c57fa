#include "tools/tolka-receiver/state_log.h"

#include "core/format.h"
#include "tools/tolka-receiver/qr_text.h"
#include "tools/tolka-receiver/texts.h"

#include <algorithm>
#include <ostream>
#include <set>

namespace tolka::tools {

namespace {

using desktop::AppState;
using desktop::IncomingTransfer;
using desktop::OutgoingState;

std::set<std::string> deviceIds(const AppState& state) {
  std::set<std::string> ids;
  for (const core::PairedDevice& device : state.devices) ids.insert(device.id);
  return ids;
}

// "3 files (2.1 MB) for Pixel · transfer T"
std::string outgoingSummary(const desktop::OutgoingState& state) {
  return countOf(state.transfer.files.size(), "file", "files") + " (" +
         core::formatBytes(state.transfer.totalBytes()) + ") for " + state.deviceName + " · transfer " +
         state.transfer.id;
}

// A progress report that moved since the one before.
template <class Progress>
bool advanced(const std::optional<Progress>& before, const std::optional<Progress>& now) {
  return now && (!before || before->bytesDone != now->bytesDone);
}

// "45% (1.2 MB of 2.6 MB), 2 minutes left"
template <class Progress>
std::string progressText(const Progress& progress, double bytesPerSecond) {
  std::string text = std::to_string(percentOf(progress.bytesDone, progress.totalBytes)) + "% (" +
                     core::formatBytes(progress.bytesDone) + " of " + core::formatBytes(progress.totalBytes) + ")";
  if (const auto left = core::formatTimeLeft(progress.totalBytes - progress.bytesDone, bytesPerSecond)) {
    text += ", " + *left;
  }
  return text;
}

}  // namespace

StateLog::StateLog(std::ostream& out, bool drawQr) : out_(out), drawQr_(drawQr) {}

void StateLog::show(std::shared_ptr<const AppState> state) {
  const AppState& before = *shown_;
  const AppState& now = *state;
  showStatus(before, now);
  showDevices(before, now);
  showInvite(before, now);
  showIncoming(before, now);
  showOutgoing(before, now);
  showWarnings(before, now);
  forgetEnded(now);
  out_ << std::flush;
  shown_ = std::move(state);
}

void StateLog::showStatus(const AppState& before, const AppState& now) {
  if (now.status == desktop::ReceiverStatus::ready && before.status != desktop::ReceiverStatus::ready && now.port) {
    if (*now.port != now.preferredPort) {
      out_ << "Port " << now.preferredPort << " is taken; using port " << *now.port << " instead\n";
    }
    out_ << "Tolka is receiving as \"" << now.name << "\" on port " << *now.port << "\n";
  }
  if ((now.advertising && !before.advertising) || (now.advertiseError && !before.advertiseError)) {
    out_ << findingByNameText(now) << "\n";
  }
}

void StateLog::showInvite(const AppState& before, const AppState& now) {
  if (!now.invite || (before.invite && before.invite->secret == now.invite->secret)) return;
  const std::string uri = now.invite->toUri();
  out_ << uri << "\n";
  if (drawQr_) out_ << qrTerminalText(uri);
  out_ << "Scan it with the phone within 5 minutes, or type pair for a new code\n";
}

void StateLog::showDevices(const AppState& before, const AppState& now) {
  const std::set<std::string> had = deviceIds(before), has = deviceIds(now);
  for (const core::PairedDevice& device : now.devices) {
    if (!had.contains(device.id)) out_ << "Paired with " << device.name << "\n";
  }
  for (const core::PairedDevice& device : before.devices) {
    if (!has.contains(device.id)) out_ << "Unpaired " << device.name << "\n";
  }
}

void StateLog::showIncoming(const AppState& before, const AppState& now) {
  for (const IncomingTransfer& transfer : now.incoming) {
    const IncomingTransfer* earlier = findTransfer(before.incoming, transfer.id);
    const std::size_t shownFiles = earlier ? earlier->files.size() : 0;
    for (std::size_t i = shownFiles; i < transfer.files.size(); ++i) {
      out_ << "Received " << transfer.files[i].string() << " from " << transfer.deviceName << "\n";
    }
    if (earlier && earlier->ended()) continue;
    if (transfer.finished) {
      // After a restart the files saved before it are not in this run's list; the progress
      // reports count the whole transfer.
      const std::size_t count =
          transfer.progress ? static_cast<std::size_t>(transfer.progress->fileCount) : transfer.files.size();
      out_ << "Transfer " << transfer.id << " from " << transfer.deviceName
           << " finished: " << countOf(count, "file", "files") << "\n";
    } else if (transfer.cancelled) {
      out_ << "Transfer " << transfer.id << " from " << transfer.deviceName << " was cancelled "
           << (transfer.cancelledByPhone ? "on the phone" : "on the computer") << "\n";
    } else if (advanced(earlier ? earlier->progress : std::nullopt, transfer.progress) &&
               progressLineDue(transfer.id)) {
      out_ << "Receiving " << transfer.id << " from " << transfer.deviceName << ": "
           << progressText(*transfer.progress, transfer.bytesPerSecond) << "\n";
    }
  }
}

void StateLog::showOutgoing(const AppState& before, const AppState& now) {
  const bool startedNow = before.status != desktop::ReceiverStatus::ready && now.status == desktop::ReceiverStatus::ready;
  for (const OutgoingState& state : now.outgoing) {
    const OutgoingState* earlier = findTransfer(before.outgoing, state.transfer.id);
    if (!earlier) {
      out_ << (startedNow ? "Still queued from before: " : "Queued ") << outgoingSummary(state) << "\n";
    }
    if (earlier && earlier->ended()) continue;
    const std::string& id = state.transfer.id;
    if (state.finished) {
      out_ << "Transfer " << id << " to " << state.deviceName << " finished: the phone has every file\n";
    } else if (state.cancelled) {
      out_ << "Transfer " << id << " to " << state.deviceName << " was "
           << (state.cancelledByPhone ? "declined on the phone" : "cancelled on the computer") << "\n";
    } else if (advanced(earlier ? earlier->progress : std::nullopt, state.progress) && progressLineDue(id)) {
      out_ << "Sending " << id << " to " << state.deviceName << ": " << progressText(*state.progress, state.bytesPerSecond)
           << "\n";
    }
  }
}

void StateLog::showWarnings(const AppState& before, const AppState& now) {
  for (const desktop::NetworkProblem& problem : now.networkWarnings) {
    if (std::find(before.networkWarnings.begin(), before.networkWarnings.end(), problem) ==
        before.networkWarnings.end()) {
      out_ << warningText(problem) << "\n";
    }
  }
}

bool StateLog::progressLineDue(const std::string& transferId) {
  const auto now = std::chrono::steady_clock::now();
  const auto [it, first] = progressPrintedAt_.try_emplace(transferId, now);
  if (first) return true;
  if (now - it->second < progressLineInterval) return false;
  it->second = now;
  return true;
}

void StateLog::forgetEnded(const AppState& now) {
  std::erase_if(progressPrintedAt_, [&](const auto& entry) {
    const IncomingTransfer* incoming = findTransfer(now.incoming, entry.first);
    const OutgoingState* outgoing = findTransfer(now.outgoing, entry.first);
    return !(incoming && !incoming->ended()) && !(outgoing && !outgoing->ended());
  });
}

}  // namespace tolka::tools
