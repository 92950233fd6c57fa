#pragma once
// The HTTPS server under the receiver: accepts TLS connections, parses requests with streamed
// bodies, and hands each request to one handler. Limits keep a stalled or hostile client from
// holding resources for long.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/fields.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolka::core::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Limits {
  std::chrono::milliseconds handshake{std::chrono::seconds(10)};  // TLS handshake
  std::chrono::milliseconds requestHead{std::chrono::seconds(30)};  // wait for and read a request head
  std::chrono::milliseconds bodyIdle{std::chrono::seconds(60)};   // no request body bytes arriving
  std::chrono::milliseconds write{std::chrono::seconds(60)};      // a response write making no progress
  std::chrono::milliseconds linger{std::chrono::seconds(5)};      // draining a client after an early answer
  std::size_t headBytes = 16 * 1024;
  std::size_t maxConnections = 256;
  // Connections not yet authenticated may hold only part of them, so that paired phones always
  // find room; one address may hold fewer still. When the share is full, a new connection
  // displaces the oldest unauthenticated one of the address holding most; when its own address
  // holds its limit, that address's oldest.
  std::size_t maxUnauthenticated = 192;
  std::size_t maxUnauthenticatedPerAddress = 16;
  // One phone's connections: real phones use at most 32, and the rest stays for the others.
  std::size_t maxPerPhone = 32;
  // From accepting a connection to its authentication, whatever arrives meanwhile: the
  // handshake, request heads and bodies (a trickle of bytes does not extend it).
  std::chrono::milliseconds unauthenticated{std::chrono::seconds(20)};
};

// Request body bytes stopped arriving for longer than Limits::bodyIdle.
class BodyTimeout : public std::runtime_error {
 public:
  BodyTimeout() : std::runtime_error("The request body stopped arriving") {}
};

struct Connection;

// One request and its response. Bodies are streamed both ways.
class Request {
 public:
  explicit Request(Connection& connection) : connection_(connection) {}

  std::string_view method() const;
  std::string_view target() const;
  // A request header's value; empty when absent.
  std::string_view header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  std::optional<std::uint64_t> contentLength() const;

  // Reads request body bytes into buffer; 0 once the body has ended. Throws BodyTimeout when the
  // client stops sending, or the connection's error.
  asio::awaitable<std::size_t> readBody(asio::mutable_buffer buffer);
  // Makes a pending readBody fail at once (with operation_aborted), leaving the connection able
  // to answer.
  void cancelRead();

  // The request proved it comes from `phone` (its device id): its connection leaves the
  // unauthenticated share and its deadline, and counts as one of that phone's. Throws the
  // HttpError 429 "busy" when the phone already holds Limits::maxPerPhone connections.
  void markAuthenticated(std::string_view phone);
  bool authenticated() const;

  // A whole response. Content-Length is set from body; keepAlive false announces the close.
  asio::awaitable<void> respond(int status, const boost::beast::http::fields& headers,
                                std::string_view body, bool keepAlive = true);
  // A streamed response of known length: the head, then the body in pieces.
  asio::awaitable<void> beginResponse(int status, const boost::beast::http::fields& headers,
                                      std::uint64_t contentLength, bool keepAlive = true);
  asio::awaitable<void> writeBody(asio::const_buffer bytes);
  bool responseStarted() const;
  // The status of the response once it has begun; 0 before.
  int status() const;
  // The client's address, for the log.
  std::string remoteAddress() const;
  // Cuts the connection at once: its pending reads and writes fail. For a client that has just
  // lost its right to be served.
  void closeConnection();

 private:
  Connection& connection_;
};

using Handler = std::function<asio::awaitable<void>(Request&)>;

class Server {
 public:
  // Binds and listens; throws boost::system::system_error when the address or port cannot be used.
  // An IPv6 wildcard address is opened dual-stack.
  Server(asio::any_io_executor executor, std::shared_ptr<asio::ssl::context> context,
         const tcp::endpoint& endpoint, Handler handler, Limits limits);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  void start();
  // Closes the listener and every connection at once and waits until all have ended.
  asio::awaitable<void> close();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tolka::core::http
