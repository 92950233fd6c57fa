#pragma once
// The phone-facing HTTPS service: a thin owner of its parts that answers, routes and
// authenticates each request, and holds the computer's side of the service for the application.
//
// Each part owns the state of one concern and is driven with plain data (a body to read or an
// answer to stream through a small interface), so that it can be exercised without a server: IncomingTransfers (records, cache, uploads, completions, cancels,
// clean-up) over SaveCommitter (the grouped moves into the save folder), OutgoingDelivery (the
// outbox and downloads) and PairingDesk (paired phones, invitation, approval). They meet only
// where one needs another's state read only (the phones) or where the router joins them (unpair).
// An endpoint is one row of routes() (endpoints.cpp) naming a member of the Endpoint shape that
// reads the request, calls a part and answers.
#include "core/async/event_channel.h"
#include "core/device_store.h"
#include "core/http/server.h"
#include "core/identity.h"
#include "core/invite.h"
#include "core/outbox.h"
#include "core/receiver/incoming_transfers.h"
#include "core/receiver/outgoing_delivery.h"
#include "core/receiver/pairing_desk.h"
#include "core/receiver/receiver_options.h"
#include "core/receiver_events.h"
#include "core/receiver_log.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolka::core {

// No address or port could be opened.
class SocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An operation that needs the running service was called while it is not running.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class TolkaReceiver {
 public:
  // bindAddress none listens on the IPv6 and IPv4 wildcard addresses. Does no I/O.
  TolkaReceiver(boost::asio::any_io_executor executor,
                std::optional<boost::asio::ip::address> bindAddress, ApprovePairing approvePairing,
                PairedDeviceStore store, ReceiverIdentity identity, std::string name,
                std::filesystem::path outboxDir, std::filesystem::path saveDir,
                ReceiverOptions options = {});
  ~TolkaReceiver();
  TolkaReceiver(const TolkaReceiver&) = delete;
  TolkaReceiver& operator=(const TolkaReceiver&) = delete;

  // This computer as phones know it.
  const ReceiverIdentity& identity() const { return identity_; }
  const std::string& name() const { return name_; }
  // The phones paired with this computer.
  const PairedDeviceStore& store() const { return pairing_.store(); }
  // The pairing part itself, for what a test sets up without a phone (a phone paired already).
  PairingDesk& pairing() { return pairing_; }

  boost::asio::awaitable<void> start();
  boost::asio::awaitable<void> stop();
  // The listening port; StateError "Receiver is not running" before start and after stop.
  std::uint16_t port() const;
  EventChannel<ReceiverEvent>& events() { return events_; }
  boost::asio::awaitable<void> setSaveDir(std::filesystem::path folder);
  // A new one-time invitation; the previous one stops working. Needs the running service.
  PairingInvite createInvite(std::vector<std::string> addresses);
  void cancelInvite() { pairing_.cancelInvite(); }

  // Forgets the phone and stops at once everything it has running: uploads, downloads and
  // waiting polls end, its unfinished incoming transfers are dropped and its queued ones withdrawn.
  // The store is saved last; a failure to save is thrown after the rest is done.
  boost::asio::awaitable<void> unpair(std::string deviceId);
  // Drops an incoming transfer and refuses its id for the rest of the run.
  boost::asio::awaitable<void> cancelTransfer(std::string transferId);
  // Deletes partial transfers without activity for more than a day.
  boost::asio::awaitable<void> cleanUpPartials() { return incoming_.cleanUpPartials(); }

  // Queues local files for a phone; its waiting requests answer at once with the new transfer.
  boost::asio::awaitable<OutgoingTransfer> sendTo(PairedDevice device, std::vector<std::filesystem::path> files);
  // Withdraws a queued transfer and refuses its id for the rest of the run; a running download of
  // it stops at its next chunk. An unknown id is ignored.
  boost::asio::awaitable<void> cancelOutgoing(std::string transferId);
  std::vector<OutgoingTransfer> outgoing() const { return outgoing_.all(); }

 private:
  // An endpoint of a paired phone: the request, its phone and the variable segments of its path.
  using Endpoint = boost::asio::awaitable<void> (TolkaReceiver::*)(http::Request&, const PairedDevice&,
                                                                   const std::vector<std::string>&);
  struct Route;
  static const std::vector<Route>& routes();

  boost::asio::awaitable<void> handle(http::Request& request);
  boost::asio::awaitable<void> route(http::Request& request);
  PairedDevice authenticate(const http::Request& request) const;
  boost::asio::awaitable<json::object> readJson(http::Request& request);
  // This computer as phones know it: {"id", "name"}.
  json::object receiverInfo() const;

  boost::asio::awaitable<void> pair(http::Request& request);
  boost::asio::awaitable<void> putManifest(http::Request& request, const PairedDevice& device,
                                           const std::vector<std::string>& at);
  boost::asio::awaitable<void> cancel(http::Request& request, const PairedDevice& device,
                                      const std::vector<std::string>& at);
  boost::asio::awaitable<void> upload(http::Request& request, const PairedDevice& device,
                                      const std::vector<std::string>& at);
  boost::asio::awaitable<void> complete(http::Request& request, const PairedDevice& device,
                                        const std::vector<std::string>& at);
  boost::asio::awaitable<void> offers(http::Request& request, const PairedDevice& device,
                                      const std::vector<std::string>& at);
  boost::asio::awaitable<void> serve(http::Request& request, const PairedDevice& device,
                                     const std::vector<std::string>& at);
  boost::asio::awaitable<void> delivered(http::Request& request, const PairedDevice& device,
                                         const std::vector<std::string>& at);
  boost::asio::awaitable<void> declined(http::Request& request, const PairedDevice& device,
                                        const std::vector<std::string>& at);

  boost::asio::any_io_executor executor_;
  ReceiverOptions options_;
  std::optional<boost::asio::ip::address> bindAddress_;
  ReceiverIdentity identity_;
  std::string name_;
  EventChannel<ReceiverEvent> events_;
  TransferLog transferLog_;
  EventChannel<ReceiverEvent>::Subscription logged_;
  std::unique_ptr<http::Server> server_;
  // The requests of paired phones while they run, so that unpairing can end them at once.
  std::multimap<std::string, http::Request*, std::less<>> serving_;
  PairingDesk pairing_;
  ServiceContext service_;  // what the parts below share
  IncomingTransfers incoming_;
  OutgoingDelivery outgoing_;
  // Blocking file work: hashing, saving, deleting folders, reading downloads. Last, so that its
  // threads are joined before the parts whose work they run go.
  boost::asio::thread_pool pool_{2};
};

}  // namespace tolka::core
