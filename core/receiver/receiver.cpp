// The service's life and the computer's side of it: what the application asks of the parts.
#include "core/receiver/receiver.h"

#include "core/log.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/system/system_error.hpp>

namespace tolka::core {

namespace asio = boost::asio;

// Members are built in the order the header declares them, where pool_ comes last. service_
// therefore takes pool_ before it is constructed: the parts may keep hold of it but must not give
// it work in their constructors.
TolkaReceiver::TolkaReceiver(asio::any_io_executor executor, std::optional<asio::ip::address> bindAddress,
                             ApprovePairing approvePairing, PairedDeviceStore store, ReceiverIdentity identity,
                             std::string name, std::filesystem::path outboxDir, std::filesystem::path saveDir,
                             ReceiverOptions options)
    : executor_(executor),
      options_(options),
      bindAddress_(bindAddress),
      identity_(std::move(identity)),
      name_(std::move(name)),
      events_(executor),
      pairing_(executor, std::move(approvePairing), std::move(store), events_, options_),
      service_{executor, pool_, pairing_.store(), events_, options_},
      incoming_(service_, std::move(saveDir)),
      outgoing_(service_, std::move(outboxDir)) {
  // The subscription is declared after transferLog_, so it is destroyed before the log its
  // callback writes to.
  logged_ = events_.subscribe([this](const ReceiverEvent& event) { transferLog_(event); });
}

TolkaReceiver::~TolkaReceiver() = default;

asio::awaitable<void> TolkaReceiver::start() {
  // Loaded before a port opens, so that a phone's first poll already finds its queued transfers.
  outgoing_.load();
  auto context = std::make_shared<asio::ssl::context>(identity_.serverContext());
  std::vector<asio::ip::address> addresses;
  if (bindAddress_) {
    addresses.push_back(*bindAddress_);
  } else {
    addresses.push_back(asio::ip::address_v6::any());
    addresses.push_back(asio::ip::address_v4::any());
  }
  const auto handler = [this](http::Request& request) { return handle(request); };
  std::vector<std::uint16_t> ports{options_.preferredPort};
  if (options_.fallbackPort != 0) ports.push_back(options_.fallbackPort);
  // Port 0 lets the system pick a free port, so the number in use is known only from port().
  ports.push_back(0);
  // Each port is tried on every address before the next port. With default options and no
  // bindAddress the order is IPv6 52530, IPv4 52530, IPv6 0, IPv4 0; the first that opens ends the
  // search.
  for (const std::uint16_t port : ports) {
    for (const auto& address : addresses) {
      try {
        server_ = std::make_unique<http::Server>(executor_, context, http::tcp::endpoint(address, port),
                                                 handler, options_.limits);
      } catch (const boost::system::system_error&) {
        // Taken, or no such address family here: the next candidate is tried.
        logAbsorbed(LogArea::service, "Listening on port " + std::to_string(port) + " of " + address.to_string());
        continue;
      }
      server_->start();
      incoming_.startCleanUps();
      co_return;
    }
  }
  throw SocketError("Could not open a network port");
}

// Waiting polls answer and uploads are aborted before the server closes. Saves are settled after
// that, when no new request can add one. server_ is null if start() never ran or failed, and the
// other steps still run.
asio::awaitable<void> TolkaReceiver::stop() {
  incoming_.stopCleanUps();
  co_await outgoing_.stopWaiting();
  co_await incoming_.abortUploads();
  if (server_) co_await server_->close();
  co_await incoming_.settleSaves();
  server_.reset();
}

std::uint16_t TolkaReceiver::port() const {
  if (!server_) throw StateError("Receiver is not running");
  return server_->port();
}

asio::awaitable<void> TolkaReceiver::setSaveDir(std::filesystem::path folder) {
  co_await incoming_.setSaveDir(std::move(folder));
}

PairingInvite TolkaReceiver::createInvite(std::vector<std::string> addresses) {
  // Read first, so that a stopped service throws before newInvite() replaces the invitation still
  // in force.
  const std::uint16_t listening = port();
  return {identity_.id, name_, std::move(addresses), listening, identity_.fingerprint, pairing_.newInvite()};
}

asio::awaitable<void> TolkaReceiver::unpair(std::string deviceId) {
  // Out of the store first, so that the phone's next request is refused; the save is checked last.
  std::exception_ptr saveFailure;
  try {
    pairing_.store().remove(deviceId);
  } catch (...) {
    // Held back, because throwing here would leave the phone's transfers and connections running.
    saveFailure = std::current_exception();
  }
  outgoing_.forgetDevice(deviceId);
  // Running uploads and downloads end at once, not at their next chunk or time limit.
  for (auto [it, end] = serving_.equal_range(deviceId); it != end; ++it) it->second->closeConnection();
  co_await incoming_.dropDevice(deviceId);
  if (saveFailure) std::rethrow_exception(saveFailure);
}

asio::awaitable<void> TolkaReceiver::cancelTransfer(std::string transferId) {
  co_await incoming_.cancelHere(std::move(transferId));
}

// An awaitable starts only when awaited or spawned, so nothing is queued by the call alone. The
// parameters are values because the coroutine may outlive the caller's arguments.
asio::awaitable<OutgoingTransfer> TolkaReceiver::sendTo(PairedDevice device, std::vector<std::filesystem::path> files) {
  co_return outgoing_.sendTo(device, files);
}

asio::awaitable<void> TolkaReceiver::cancelOutgoing(std::string transferId) {
  outgoing_.cancel(transferId);
  co_return;
}

}  // namespace tolka::core
