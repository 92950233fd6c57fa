#pragma once
// Talking to a paired computer: connecting through its addresses with the pinned certificate,
// and turning its error answers into exceptions that carry the error code.
#include "peer/client.h"
#include "tools/tolka-send/config.h"

#include <boost/json/object.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolka::send {

// The computer answered with an error body.
class ServerError : public std::runtime_error {
 public:
  ServerError(int status, std::string code, const std::string& message, std::optional<std::int64_t> received);
  int status;
  std::string code;                       // "error" of the body, "" when the body had none
  std::optional<std::int64_t> received;  // "received" of the body, when it had one
};

// The JSON object of a successful answer ({} for 204); throws ServerError for any other status.
boost::json::object jsonOf(const peer::Response& response);

// A connection to the first of the addresses that answers with the pinned certificate. Throws
// PinMismatch when an address answered with another certificate and none with the right one,
// else a Failure (unreachable) naming the last failure.
peer::Connection connectFirst(const std::vector<std::string>& addresses, std::uint16_t port,
                              const std::string& fingerprint, std::chrono::milliseconds timeout);

// One connection to a paired computer, opened on first use and again after it was lost.
class ReceiverLink {
 public:
  explicit ReceiverLink(Pairing pairing, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  const Pairing& pairing() const { return pairing_; }
  std::chrono::milliseconds timeout() const { return timeout_; }
  // Takes fresh details (a new address or token after pairing again); drops the connection.
  void setPairing(Pairing pairing);
  // Adds what every connection of this link delivers to `counter` (peer::Connection::countDeliveredIn).
  void countDeliveredIn(std::atomic<std::uint64_t>& counter, peer::Connection::Counted counted = {}) {
    delivered_ = &counter;
    counted_ = std::move(counted);
  }

  // The open connection, whose operations are bounded by at least `timeout`.
  peer::Connection& connection(std::chrono::milliseconds timeout);
  peer::Connection& connection() { return connection(timeout_); }
  // One request with the token; the JSON of the answer, or ServerError.
  boost::json::object call(std::string_view method, const std::string& target,
                           const std::optional<boost::json::object>& body = std::nullopt,
                           std::chrono::milliseconds timeout = {});
  // Reads the answer of a request whose body was streamed on connection().
  boost::json::object finish();
  // A GET whose successful answer's body is then read with connection().readBodySome; returns
  // the head. An error answer is read whole and thrown as ServerError.
  peer::Response get(const std::string& target, peer::Headers headers);
  void close();

 private:
  boost::json::object result(const peer::Response& response);

  Pairing pairing_;
  std::chrono::milliseconds timeout_;
  std::chrono::milliseconds openTimeout_{0};
  std::atomic<std::uint64_t>* delivered_ = nullptr;
  peer::Connection::Counted counted_;
  std::optional<peer::Connection> connection_;
};

}  // namespace tolka::send
