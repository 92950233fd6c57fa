/*
 * Turns the service's events into rows of two lists, found by transfer id, and hands out copies of
 * their shown part. An incoming event can make its own row, while outgoing rows come only from
 * addOutgoing. An ending event marks the row and starts a timer that erases it later and calls
 * changed_. Nothing is locked, so the calls and the executor's handlers must share one thread.
 */
#include "desktop/transfer_board.h"

#include "core/files.h"

#include <algorithm>

namespace tolka::desktop {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

template <class Row>
void updateProgress(Row& row, const auto& event, Clock::time_point now) {
  // The rate comes first, because the speed and time left shown below are read from it.
  row.rate.update(event.bytesDone, now);
  row.shown.progress = Progress{event.fileIndex, event.fileCount, event.bytesDone, event.totalBytes};
  row.shown.bytesPerSecond = row.rate.bytesPerSecond;
  row.shown.secondsLeft = row.rate.secondsLeft(event.totalBytes - event.bytesDone);
  // A report still on its way when the row was cancelled must not set it running again.
  if (!row.shown.ended()) row.shown.stage = TransferStage::running;
}

// A transfer that ended keeps its last progress but has no time left.
template <class Row>
void endRow(Row& row, TransferStage stage) {
  row.shown.stage = stage;
  row.shown.secondsLeft.reset();
}

// The pointer leads into the vector, so it holds only until a row is added or erased.
template <class Row>
Row* findRow(std::vector<Row>& rows, std::string_view transferId) {
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.shown.id == transferId; });
  return it == rows.end() ? nullptr : &*it;
}

TransferStage cancelledStage(bool byPhone) {
  return byPhone ? TransferStage::cancelledByPhone : TransferStage::cancelledHere;
}

}  // namespace

TransferBoard::TransferBoard(asio::any_io_executor executor, TransferTimings timings,
                             std::function<bool(const std::string&)> paired, std::function<void()> changed)
    : executor_(std::move(executor)), timings_(timings), paired_(std::move(paired)), changed_(std::move(changed)) {}

TransferBoard::~TransferBoard() = default;

// Any incoming event may be the first for its transfer, so all of them come through here. A known
// row is returned without asking paired_, which only decides about new ones.
TransferBoard::Incoming* TransferBoard::incomingRow(const std::string& transferId, const core::PairedDevice& device) {
  if (Incoming* known = findRow(incoming_, transferId)) return known;
  // Late news of a phone that was unpaired (alone or by a reset) brings no row back.
  if (!paired_(device.id)) return nullptr;
  Incoming& created = incoming_.emplace_back();
  created.shown.id = transferId;
  created.shown.deviceId = device.id;
  created.shown.deviceName = device.name;
  // Set at once: a row whose first event is a saved file would otherwise carry the clock's epoch
  // and look stale to sweepStale.
  created.lastActivity = Clock::now();
  return &created;
}

void TransferBoard::on(const core::TransferProgress& event) {
  if (Incoming* row = incomingRow(event.transferId, event.device)) {
    const Clock::time_point now = Clock::now();
    updateProgress(*row, event, now);
    row->lastActivity = now;
  }
}

void TransferBoard::on(const core::FileSaved& event) {
  if (Incoming* row = incomingRow(event.transferId, event.device)) row->shown.files.push_back(event.file);
}

bool TransferBoard::on(const core::TransferFinished& event) {
  Incoming* row = incomingRow(event.transferId, event.device);
  if (!row) return false;
  endRow(*row, TransferStage::finished);
  row->lastActivity = Clock::now();
  removeLater(&TransferBoard::incoming_, event.transferId, timings_.finishedRemoval);
  return true;
}

void TransferBoard::on(const core::TransferCancelled& event) {
  Incoming* row = incomingRow(event.transferId, event.device);
  if (!row) return;
  endRow(*row, cancelledStage(event.byPhone));
  removeLater(&TransferBoard::incoming_, event.transferId, timings_.cancelledRemoval);
}

void TransferBoard::on(const core::OutgoingProgress& event) {
  if (Outgoing* row = findRow(outgoing_, event.transferId)) updateProgress(*row, event, Clock::now());
}

void TransferBoard::on(const core::OutgoingFinished& event) {
  if (Outgoing* row = findRow(outgoing_, event.transferId)) endRow(*row, TransferStage::finished);
  // Started even without a row; the timer then finds nothing to erase and reports no change.
  removeLater(&TransferBoard::outgoing_, event.transferId, timings_.finishedRemoval);
}

void TransferBoard::on(const core::OutgoingCancelled& event) {
  if (Outgoing* row = findRow(outgoing_, event.transferId)) endRow(*row, cancelledStage(event.byPhone));
  removeLater(&TransferBoard::outgoing_, event.transferId, timings_.cancelledRemoval);
}

void TransferBoard::addOutgoing(const core::OutgoingTransfer& transfer, const core::PairedDevice& device) {
  Outgoing* row = findRow(outgoing_, transfer.id);
  // A transfer queued twice refreshes its row and keeps the stage, progress and rate it already
  // has.
  if (!row) row = &outgoing_.emplace_back();
  OutgoingState& shown = row->shown;
  shown.id = transfer.id;
  shown.deviceId = transfer.deviceId;
  shown.deviceName = device.name;
  shown.devicePlatform = device.platform;
  shown.totalBytes = transfer.totalBytes();
  // A reused row still holds its files, which would otherwise be listed twice.
  shown.files.clear();
  for (const core::OutgoingFile& file : transfer.files) {
    shown.files.push_back({file.id, core::pathFromUtf8(file.path), file.name, file.size, file.modified});
  }
}

// Only marks the row. Its removal timer starts when the service's cancelled event arrives.
void TransferBoard::cancelIncoming(const std::string& transferId) {
  if (Incoming* row = findRow(incoming_, transferId)) endRow(*row, TransferStage::cancelledHere);
}

void TransferBoard::cancelOutgoing(const std::string& transferId) {
  if (Outgoing* row = findRow(outgoing_, transferId)) endRow(*row, TransferStage::cancelledHere);
}

// Removal timers of these rows keep running and find nothing. Unless paired_ answers false by the
// next event, a late one brings an incoming row back.
void TransferBoard::forgetPhone(const std::string& deviceId) {
  std::erase_if(outgoing_, [&](const Outgoing& row) { return row.shown.deviceId == deviceId; });
  std::erase_if(incoming_, [&](const Incoming& row) { return row.shown.deviceId == deviceId; });
}

void TransferBoard::clear() {
  incoming_.clear();
  outgoing_.clear();
}

bool TransferBoard::sweepStale() {
  const Clock::time_point now = Clock::now();
  const std::size_t removed = std::erase_if(incoming_, [&](const Incoming& row) {
    // Ended rows are left to their removal timers. The limit is exclusive: a row quiet for exactly
    // staleAfter stays.
    return !row.shown.ended() && now - row.lastActivity > timings_.staleAfter;
  });
  return removed > 0;
}

void TransferBoard::stop() {
  // Cancelling queues the handlers rather than running them here, so none erases its timer from
  // the list during this loop.
  for (asio::steady_timer& timer : removals_) timer.cancel();
}

std::vector<IncomingTransfer> TransferBoard::incoming() const {
  std::vector<IncomingTransfer> rows;
  for (const Incoming& row : incoming_) rows.push_back(row.shown);
  return rows;
}

std::vector<OutgoingState> TransferBoard::outgoing() const {
  std::vector<OutgoingState> rows;
  for (const Outgoing& row : outgoing_) rows.push_back(row.shown);
  return rows;
}

// The list is passed as a member pointer so that one function serves both directions, and the row
// by id because rows move within their vector.
template <class Row>
void TransferBoard::removeLater(std::vector<Row> TransferBoard::*rows, std::string transferId, Clock::duration delay) {
  // A std::list keeps this iterator valid while other timers come and go, so the handler can erase
  // its own timer by it.
  auto timer = removals_.emplace(removals_.end(), executor_, delay);
  timer->async_wait([this, rows, timer, transferId = std::move(transferId),
                     alive = std::weak_ptr<const bool>(alive_)](boost::system::error_code ec) {
    // Destroying the board cancels its timers, but their handlers still run afterwards. By then
    // both this and the timer iterator are dead, so nothing may be touched before this check.
    if (alive.expired()) return;
    // Comes before the error check so that a cancelled timer leaves the list too, while its row
    // stays.
    removals_.erase(timer);
    if (ec) return;
    // Whatever row has that id now goes, even one that replaced the ended one.
    const std::size_t removed = std::erase_if(this->*rows, [&](const Row& row) { return row.shown.id == transferId; });
    // Silent when the row had already gone, for example through clear or forgetPhone.
    if (removed) changed_();
  });
}

}  // namespace tolka::desktop
