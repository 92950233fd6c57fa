#pragma once
// The phone side of the protocol: a synchronous HTTPS client with a pinned server certificate.
//
// A Connection is used from one thread at a time. Every blocking call is bounded by the
// connection's time limit; when it passes, the connection is closed and the call throws a
// std::runtime_error whose message ends in "timed out". Any other network failure also closes
// the connection and throws a std::runtime_error with a one-line reason, because the TLS stream
// cannot be trusted after a failed read or write.
#include "core/identity.h"

#include <boost/beast/http/fields.hpp>
#include <boost/json/object.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolka::peer {

using Headers = std::vector<std::pair<std::string, std::string>>;

// {{"Authorization", "Bearer " + token}}
Headers bearer(std::string_view token);

// The fingerprint the computer shows in its invitation.
using core::fingerprintOfDer;

// The server presented a certificate other than the one the phone was paired with.
class PinMismatch : public std::runtime_error {
 public:
  PinMismatch(const std::string& expected, const std::string& actual);
};

struct Response {
  int status = 0;
  boost::beast::http::fields headers;
  std::string body;
  bool keepAlive = false;  // false when the server announced it closes the connection

  std::string header(std::string_view name) const;  // "" when absent
  boost::json::object json() const;                  // throws when the body is not a JSON object
};

class Connection {
 public:
  // Connects and completes the TLS handshake. The server certificate is not checked against any
  // authority; instead its fingerprint must equal `fingerprint`, else PinMismatch is thrown
  // before anything else is sent. An empty `fingerprint` skips the check (tests that only want
  // to read the certificate).
  Connection(std::string host, std::uint16_t port, std::string fingerprint,
             std::chrono::milliseconds timeout = std::chrono::seconds(30));
  ~Connection();
  // A moved-from Connection may only be destroyed or assigned to.
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;

  const std::string& serverFingerprint() const;
  std::string serverCertificateDer() const;
  // The time limit of every later blocking call.
  void setTimeout(std::chrono::milliseconds timeout);
  // Adds to `counter`, as writes go out and answers come in, the bytes the server's system has
  // acknowledged (on Linux, which tells; elsewhere the bytes written), for a rate that other
  // threads can read; calls `counted`, if any, each time.
  using Counted = std::function<void()>;
  void countDeliveredIn(std::atomic<std::uint64_t>& counter, Counted counted = {});

  // One request with an in-memory body and the whole response. Content-Length is sent when the
  // body is not empty and always for PUT and POST. Caller headers replace the defaults (Host).
  Response request(std::string_view method, std::string_view target, const Headers& headers = {},
                   std::string_view body = {});

  // A request that goes out with the next bytes written or before the next answer is read,
  // without waiting for its own answer: requests queued one after the other reach the server in
  // one piece (HTTP/1.1 pipelining), and their answers are read in order with readResponse. The
  // server closes the connection after an error answer, leaving the requests behind it unanswered.
  void queueRequest(std::string_view method, std::string_view target, const Headers& headers,
                    std::string_view body);

  // A request whose body is streamed: the head announces `contentLength` and goes out with the
  // first writeBody, which sends the bytes as they come. readResponse may be called before the
  // body is complete, to read an answer the server gives early.
  void beginRequest(std::string_view method, std::string_view target, const Headers& headers,
                    std::uint64_t contentLength);
  void writeBody(std::string_view chunk);
  Response readResponse();

  // A response whose body is streamed: readResponseHead returns status and headers with an
  // empty body; readBodySome then fills `buffer` with up to `size` body bytes and returns 0 once
  // the body has ended. The connection can carry the next request afterwards.
  Response readResponseHead();
  std::size_t readBodySome(char* buffer, std::size_t size);

  // For tests of a misbehaving phone: bytes written unchanged into the TLS stream.
  void writeRaw(std::string_view bytes);
  // Reads and discards until the server closes the connection (true) or `limit` passes (false).
  // Either way the connection is closed afterwards.
  bool waitClosedByServer(std::chrono::milliseconds limit);
  bool isOpen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolka::peer
