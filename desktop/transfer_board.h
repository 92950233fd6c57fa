#pragma once
// The transfers of both directions as their cards show them: rows made and moved on by the
// service's events, their rate estimates, the removal a few seconds after they end and the sweep
// of incoming ones that went quiet. Lives on the engine thread, like the controller that owns it.
#include "core/receiver_events.h"
#include "core/outbox.h"
#include "desktop/app_state.h"
#include "desktop/rate_estimate.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace tolka::desktop {

struct TransferTimings {
  std::chrono::steady_clock::duration staleAfter;
  std::chrono::steady_clock::duration finishedRemoval;
  std::chrono::steady_clock::duration cancelledRemoval;
};

class TransferBoard {
 public:
  // paired: whether a phone is still paired (late news of an unpaired one makes no row); changed:
  // a timed removal took a row away.
  TransferBoard(boost::asio::any_io_executor executor, TransferTimings timings,
                std::function<bool(const std::string& deviceId)> paired, std::function<void()> changed);
  ~TransferBoard();
  TransferBoard(const TransferBoard&) = delete;
  TransferBoard& operator=(const TransferBoard&) = delete;

  void on(const core::TransferProgress& event);
  void on(const core::FileSaved& event);
  // False when the transfer has no row: its phone is no longer paired.
  bool on(const core::TransferFinished& event);
  void on(const core::TransferCancelled& event);
  void on(const core::OutgoingProgress& event);
  void on(const core::OutgoingFinished& event);
  void on(const core::OutgoingCancelled& event);

  // A row for a queued transfer (one per id: a transfer queued while the service started is also
  // in its outbox).
  void addOutgoing(const core::OutgoingTransfer& transfer, const core::PairedDevice& device);
  // Marked as cancelled here at once; the service's event follows.
  void cancelIncoming(const std::string& transferId);
  void cancelOutgoing(const std::string& transferId);
  // Nothing the phone had running is shown any more.
  void forgetPhone(const std::string& deviceId);
  void clear();
  // Drops incoming rows that neither ended nor had news for longer than staleAfter; true when any went.
  bool sweepStale();
  // No removal runs any more.
  void stop();

  std::vector<IncomingTransfer> incoming() const;
  std::vector<OutgoingState> outgoing() const;

 private:
  struct Incoming {
    IncomingTransfer shown;
    RateEstimate rate;
    std::chrono::steady_clock::time_point lastActivity;
  };
  struct Outgoing {
    OutgoingState shown;
    RateEstimate rate;
  };

  // The row of the transfer; created for a phone that is still paired, else none.
  Incoming* incomingRow(const std::string& transferId, const core::PairedDevice& device);
  template <class Row>
  void removeLater(std::vector<Row> TransferBoard::*rows, std::string transferId,
                   std::chrono::steady_clock::duration delay);

  boost::asio::any_io_executor executor_;
  TransferTimings timings_;
  std::function<bool(const std::string&)> paired_;
  std::function<void()> changed_;
  std::vector<Incoming> incoming_;  // in order of their first event
  std::vector<Outgoing> outgoing_;  // in the order they were queued
  std::list<boost::asio::steady_timer> removals_;
  // Removals that end after the board is gone check this first.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace tolka::desktop
