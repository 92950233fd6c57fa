/*
 * Compares each snapshot of the application state with the one before it and writes what changed
 * as lines on a stream. show() passes both snapshots to one helper per topic and replaces shown_
 * only after they have run, so a change is reported in the snapshot that brings it and stays
 * silent afterwards. seed() sets that baseline without printing. Progress is also limited by time:
 * progressPrintedAt_ keeps when each running transfer last got a line, and forgetEnded() drops the
 * entries no longer needed.
 */
#include "tools/tolka-receiver/state_log.h"

#include "core/format.h"
#include "core/text.h"
#include "tools/tolka-receiver/texts.h"

#include <algorithm>
#include <ostream>
#include <set>

namespace tolka::tools {

namespace {

using core::printable;
using desktop::AppState;
using desktop::IncomingTransfer;
using desktop::OutgoingState;

// Devices are compared by id, so a phone that only changes its name counts neither as paired nor
// as unpaired.
std::set<std::string> deviceIds(const AppState& state) {
  std::set<std::string> ids;
  for (const desktop::Phone& device : state.devices) ids.insert(device.id);
  return ids;
}

// "3 files (2.1 MB) for Pixel · transfer T"
std::string outgoingSummary(const desktop::OutgoingState& state) {
  return countOf(state.files.size(), "file", "files") + " (" + core::formatBytes(state.totalBytes) + ") for " +
         printable(state.deviceName) + " · transfer " + state.id;
}

// A progress report that moved since the one before.
bool advanced(const desktop::TransferView* before, const desktop::TransferView& now) {
  // Any difference in bytesDone counts, a lower number too. With no earlier snapshot of the
  // transfer, or none with progress, the first report counts as movement.
  return now.progress && (!before || !before->progress || before->progress->bytesDone != now.progress->bytesDone);
}

// "45% (1.2 MB of 2.6 MB), 2 minutes left"
std::string progressText(const desktop::TransferView& transfer) {
  // Reads progress without a check: callers must have seen advanced() return true, which it does
  // only when progress is present.
  const desktop::Progress& progress = *transfer.progress;
  std::string text = std::to_string(percentOf(progress.bytesDone, progress.totalBytes)) + "% (" +
                     core::formatBytes(progress.bytesDone) + " of " + core::formatBytes(progress.totalBytes) + ")";
  if (transfer.secondsLeft) text += ", " + core::formatSecondsLeft(*transfer.secondsLeft);
  return text;
}

}  // namespace

StateLog::StateLog(std::ostream& out, bool drawQr) : out_(out), drawQr_(drawQr) {}

void StateLog::show(std::shared_ptr<const AppState> state) {
  // Both references must stay valid through the helpers: before lives in the object shown_ owns,
  // so shown_ is reassigned last.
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
  // Prints on the step into ready only, so a receiver that leaves that status and comes back is
  // announced again.
  if (now.status == desktop::ReceiverStatus::ready && before.status != desktop::ReceiverStatus::ready && now.port) {
    out_ << "Tolka is receiving as \"" << now.name << "\" on port " << *now.port << "\n";
  }
  // Looks at whether an error is present, not at its words: a new message replacing an old one
  // prints nothing.
  if ((now.advertising && !before.advertising) || (now.advertiseError && !before.advertiseError)) {
    out_ << findingByNameText(now) << "\n";
  }
}

void StateLog::showInvite(const AppState& before, const AppState& now) {
  const std::optional<core::PairingInvite>& invite = now.pairing.invite;
  const std::optional<core::PairingInvite>& shown = before.pairing.invite;
  // The secret tells invitations apart. The same invitation in a later snapshot prints nothing,
  // and neither does one that has gone.
  if (!invite || (shown && shown->secret == invite->secret)) return;
  // With invitations hidden, a hint takes the place of the text, which keeps the page address and
  // the URI out of this output.
  if (!invitationsShown_) {
    out_ << "A pairing code is shown by tolka-receiver pair\n";
    return;
  }
  out_ << invitationText(invite->toPageAddress(), invite->toUri(), drawQr_, "type pair for a new one");
}

void StateLog::showDevices(const AppState& before, const AppState& now) {
  const std::set<std::string> had = deviceIds(before), has = deviceIds(now);
  for (const desktop::Phone& device : now.devices) {
    if (!had.contains(device.id)) out_ << "Paired with " << printable(device.name) << "\n";
  }
  // A removed phone is no longer in now, so its name comes from the earlier snapshot.
  for (const desktop::Phone& device : before.devices) {
    if (!has.contains(device.id)) out_ << "Unpaired " << printable(device.name) << "\n";
  }
}

void StateLog::showIncoming(const AppState& before, const AppState& now) {
  for (const IncomingTransfer& transfer : now.incoming) {
    const IncomingTransfer* earlier = findTransfer(before.incoming, transfer.id);
    // Relies on the file list growing at its end: with 2 files before and 5 now, indexes 2, 3 and
    // 4 are printed. A transfer not seen before starts at 0.
    const std::size_t shownFiles = earlier ? earlier->files.size() : 0;
    for (std::size_t i = shownFiles; i < transfer.files.size(); ++i) {
      out_ << "Received " << printable(transfer.files[i].string()) << " from " << printable(transfer.deviceName) << "\n";
    }
    // The ending was printed when it first appeared. This check comes after the file loop, so
    // files added to an ended transfer still get their lines.
    if (earlier && earlier->ended()) continue;
    const std::string about = "Transfer " + transfer.id + " from " + printable(transfer.deviceName);
    if (transfer.stage == desktop::TransferStage::finished) {
      // After a restart the files saved before it are not in this run's list; the progress
      // reports count the whole transfer.
      const std::size_t count =
          transfer.progress ? static_cast<std::size_t>(transfer.progress->fileCount) : transfer.files.size();
      out_ << about << " finished: " << countOf(count, "file", "files") << "\n";
    } else if (transfer.stage == desktop::TransferStage::cancelledHere) {
      out_ << about << " was cancelled on the computer\n";
    } else if (transfer.stage == desktop::TransferStage::cancelledByPhone) {
      // The order of the two tests matters below: progressLineDue() records the time as it
      // answers, so it may be asked only when there is movement to print.
      out_ << about << " was cancelled on the phone\n";
    } else if (advanced(earlier, transfer) && progressLineDue(transfer.id)) {
      out_ << "Receiving " << transfer.id << " from " << printable(transfer.deviceName) << ": " << progressText(transfer) << "\n";
    }
  }
}

void StateLog::showOutgoing(const AppState& before, const AppState& now) {
  // Transfers that first appear in the very snapshot where the receiver becomes ready are worded
  // as left over from before, later ones as newly queued.
  const bool startedNow = before.status != desktop::ReceiverStatus::ready && now.status == desktop::ReceiverStatus::ready;
  for (const OutgoingState& state : now.outgoing) {
    const OutgoingState* earlier = findTransfer(before.outgoing, state.id);
    if (!earlier) {
      out_ << (startedNow ? "Still queued from before: " : "Queued ") << outgoingSummary(state) << "\n";
    }
    // A transfer first seen when it has already ended passes this check, and so gets both its
    // queued line and its ending line.
    if (earlier && earlier->ended()) continue;
    const std::string about = "Transfer " + state.id + " to " + printable(state.deviceName);
    if (state.stage == desktop::TransferStage::finished) {
      out_ << about << " finished: the phone has every file\n";
    } else if (state.stage == desktop::TransferStage::cancelledHere) {
      out_ << about << " was cancelled on the computer\n";
    } else if (state.stage == desktop::TransferStage::cancelledByPhone) {
      out_ << about << " was declined on the phone\n";
    } else if (advanced(earlier, state) && progressLineDue(state.id)) {
      out_ << "Sending " << state.id << " to " << printable(state.deviceName) << ": " << progressText(state) << "\n";
    }
  }
}

void StateLog::showWarnings(const AppState& before, const AppState& now) {
  // Only the previous snapshot is searched, so a warning that goes away and returns is printed
  // again.
  for (const desktop::NetworkProblem& problem : now.networkWarnings) {
    if (std::find(before.networkWarnings.begin(), before.networkWarnings.end(), problem) ==
        before.networkWarnings.end()) {
      out_ << warningText(problem) << "\n";
    }
  }
}

bool StateLog::progressLineDue(const std::string& transferId) {
  const auto now = std::chrono::steady_clock::now();
  // Inserts the time only for an id not yet in the map, in which case the line is due at once.
  // With a line at 0 s, a report at 2 s is refused and one at 3 s is printed.
  const auto [it, first] = progressPrintedAt_.try_emplace(transferId, now);
  if (first) return true;
  // A refusal leaves the stored time alone; moving it would let frequent reports put off the next
  // line without end.
  if (now - it->second < progressLineInterval) return false;
  it->second = now;
  return true;
}

void StateLog::forgetEnded(const AppState& now) {
  std::erase_if(progressPrintedAt_, [&](const auto& entry) {
    const IncomingTransfer* incoming = findTransfer(now.incoming, entry.first);
    const OutgoingState* outgoing = findTransfer(now.outgoing, entry.first);
    // An entry stays while either list holds a transfer with its id that has not ended. Ended and
    // vanished ones go, so the map does not grow with every transfer.
    return !(incoming && !incoming->ended()) && !(outgoing && !outgoing->ended());
  });
}

}  // namespace tolka::tools
