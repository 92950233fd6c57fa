#include "core/http/server.h"

#include "core/http/framing.h"
#include "core/http/tls_stream.h"
#include "core/log.h"
#include "core/protocol.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <list>
#include <map>
#include <tuple>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tolka::core::http {

namespace beast = boost::beast;
namespace bhttp = beast::http;
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);

constexpr std::size_t readRoom = 64 * 1024;

struct Connection;
using Strangers = std::list<Connection*>;

// Who holds the connections: those not yet authenticated by address, oldest first, and how many
// each phone holds.
struct Occupants {
  std::size_t strangers = 0;
  std::map<asio::ip::address, Strangers> strangersFrom;
  std::map<std::string, std::size_t, std::less<>> ofPhone;
  std::size_t displaced = 0;  // closed to make room, their loops yet to end

  Strangers::iterator enter(const asio::ip::address& address, Connection* connection) {
    ++strangers;
    Strangers& from = strangersFrom[address];
    return from.insert(from.end(), connection);
  }
  void leave(const asio::ip::address& address, Strangers::iterator at) {
    --strangers;
    const auto it = strangersFrom.find(address);
    it->second.erase(at);
    if (it->second.empty()) strangersFrom.erase(it);
  }
  std::size_t from(const asio::ip::address& address) const {
    const auto it = strangersFrom.find(address);
    return it == strangersFrom.end() ? 0 : it->second.size();
  }
  Connection* oldestFrom(const asio::ip::address& address) const {
    const auto it = strangersFrom.find(address);
    return it == strangersFrom.end() ? nullptr : it->second.front();
  }
  // Making room at the expense of the address holding most: a crowd from a few addresses then
  // pushes out its own, not a phone that is slow to send its first request.
  Connection* oldestOfBusiest() const {
    const Strangers* busiest = nullptr;
    for (const auto& [address, from] : strangersFrom) {
      if (!busiest || from.size() > busiest->size()) busiest = &from;
    }
    return busiest ? busiest->front() : nullptr;
  }
  std::size_t heldBy(std::string_view phone) const {
    const auto it = ofPhone.find(phone);
    return it == ofPhone.end() ? 0 : it->second;
  }
  void phoneLeaves(const std::string& phone) {
    if (const auto it = ofPhone.find(phone); it != ofPhone.end() && --it->second == 0) ofPhone.erase(it);
  }
};

// An IPv4 phone reaching the dual-stack socket counts under its IPv4 address.
asio::ip::address plainAddress(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

struct Connection : std::enable_shared_from_this<Connection> {
  Connection(tcp::socket socket, asio::ssl::context& context, const Limits& limits, asio::ip::address peer,
             std::shared_ptr<Occupants> occupants)
      : stream(std::move(socket), context),
        limits(limits),
        bodyIdleTimer(stream.get_executor()),
        peer(peer),
        occupants(std::move(occupants)),
        unauthenticatedUntil(std::chrono::steady_clock::now() + limits.unauthenticated) {
    // Beast sizes each read by the room in this buffer; with less than a TLS record of room, a
    // body arrives in 512-byte reads, each a turn of the event loop.
    buffer.reserve(readRoom);
    strangerAt = this->occupants->enter(peer, this);
  }
  ~Connection() {
    leaveStrangers();
    if (authenticated) occupants->phoneLeaves(phone);
    if (displaced) --occupants->displaced;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void leaveStrangers() {
    if (strangerAt) occupants->leave(peer, *strangerAt);
    strangerAt.reset();
  }
  void markAuthenticated(std::string_view by) {
    if (authenticated && phone == by) return;
    if (occupants->heldBy(by) >= limits.maxPerPhone) {
      throw HttpError(429, "busy", "This phone has too many connections open");
    }
    if (authenticated) occupants->phoneLeaves(phone);
    leaveStrangers();
    authenticated = true;
    phone = by;
    ++occupants->ofPhone[phone];
  }
  // Closed to make room for a newcomer; it no longer counts as a stranger.
  void displace() {
    leaveStrangers();
    displaced = true;
    ++occupants->displaced;
    boost::system::error_code ignored;
    stream.socket().close(ignored);
  }
  // Time limits of a wait: its own, cut short by the deadline of an unauthenticated connection.
  std::chrono::steady_clock::time_point until(std::chrono::milliseconds limit) const {
    const auto own = std::chrono::steady_clock::now() + limit;
    return authenticated ? own : std::min(own, unauthenticatedUntil);
  }

  // A body of known length is read past the parser, straight into the handler's buffer: the
  // parser would copy every byte once more.
  void headRead() {
    if (!parser->chunked() && parser->content_length()) requestLeft = *parser->content_length();
  }
  bool requestBodyDone() const { return requestLeft ? *requestLeft == 0 : parser->is_done(); }

  void beginRequest() {
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(limits.headBytes));
    parser->body_limit(boost::none);  // bodies are streamed; each handler sets its own cap
    continueSent = responseStarted = responseDone = keepAlive = false;
    requestLeft.reset();
    responseLeft = 0;
    status = 0;
  }

  TlsStream stream;
  const Limits& limits;
  beast::flat_buffer buffer;
  std::optional<bhttp::request_parser<bhttp::buffer_body>> parser;
  asio::cancellation_signal readCancel;
  // The stream's own time limit closes the socket; a silent body must instead end the read
  // only, so that the handler can still answer. One watchdog timer per connection follows a
  // deadline that each read pushes back, rather than re-arming a timer for every TLS record.
  asio::steady_timer bodyIdleTimer;
  std::chrono::steady_clock::time_point bodyDeadline;
  bool bodyWatchdogArmed = false;
  bool bodyReadPending = false;
  bool bodyTimedOut = false;
  bool continueSent = false;
  bool responseStarted = false;
  bool responseDone = false;
  bool keepAlive = false;
  std::optional<std::uint64_t> requestLeft;  // body bytes still to read, when read past the parser
  std::uint64_t responseLeft = 0;            // bytes of a streamed response still to write
  int status = 0;
  const asio::ip::address peer;
  const std::shared_ptr<Occupants> occupants;
  const std::chrono::steady_clock::time_point unauthenticatedUntil;
  std::optional<Strangers::iterator> strangerAt;  // while it counts as a stranger
  bool authenticated = false;
  std::string phone;  // the device id it was authenticated by
  bool displaced = false;
};

std::string_view Request::method() const { return connection_.parser->get().method_string(); }

std::string_view Request::target() const { return connection_.parser->get().target(); }

std::string_view Request::header(std::string_view name) const {
  const auto& fields = connection_.parser->get();
  const auto it = fields.find(name);
  return it == fields.end() ? std::string_view{} : std::string_view(it->value());
}

bool Request::hasHeader(std::string_view name) const {
  return connection_.parser->get().find(name) != connection_.parser->get().end();
}

std::optional<std::uint64_t> Request::contentLength() const {
  const auto length = connection_.parser->content_length();
  return length ? std::optional<std::uint64_t>(*length) : std::nullopt;
}


void Request::cancelRead() { connection_.readCancel.emit(asio::cancellation_type::terminal); }

void Request::markAuthenticated(std::string_view phone) { connection_.markAuthenticated(phone); }

bool Request::authenticated() const { return connection_.authenticated; }

namespace {

void armBodyWatchdog(Connection& c) {
  c.bodyWatchdogArmed = true;
  c.bodyIdleTimer.expires_at(c.bodyDeadline);
  c.bodyIdleTimer.async_wait([weak = c.weak_from_this()](boost::system::error_code ec) {
    const auto connection = weak.lock();
    if (ec || !connection) return;
    Connection& c = *connection;
    c.bodyWatchdogArmed = false;
    if (!c.bodyReadPending) return;
    if (std::chrono::steady_clock::now() < c.bodyDeadline) {
      armBodyWatchdog(c);
      return;
    }
    c.bodyTimedOut = true;
    c.readCancel.emit(asio::cancellation_type::terminal);
  });
}

}  // namespace

asio::awaitable<std::size_t> Request::readBody(asio::mutable_buffer buffer) {
  Connection& c = connection_;
  auto& parser = *c.parser;
  if (!c.continueSent && !c.requestBodyDone() &&
      beast::iequals(parser.get()[bhttp::field::expect], "100-continue")) {
    c.continueSent = true;
    c.stream.expiresAfter(c.limits.write);
    static constexpr std::string_view goOn = "HTTP/1.1 100 Continue\r\n\r\n";
    co_await asio::async_write(c.stream, asio::buffer(goOn), asio::use_awaitable);
  }
  c.stream.expiresNever();
  while (!c.requestBodyDone()) {
    std::size_t got = 0;
    if (c.requestLeft && c.buffer.size() > 0) {
      // The body's first bytes came in with the head.
      got = asio::buffer_copy(buffer, c.buffer.data(), static_cast<std::size_t>(*c.requestLeft));
      c.buffer.consume(got);
    } else {
      c.bodyTimedOut = false;
      c.bodyDeadline = c.until(c.limits.bodyIdle);
      c.bodyReadPending = true;
      if (!c.bodyWatchdogArmed) armBodyWatchdog(c);
      boost::system::error_code ec;
      if (c.requestLeft) {
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), *c.requestLeft));
        std::tie(ec, got) = co_await c.stream.async_read_some(
            asio::buffer(buffer.data(), room), asio::bind_cancellation_slot(c.readCancel.slot(), tuple));
      } else {
        parser.get().body().data = buffer.data();
        parser.get().body().size = buffer.size();
        std::tie(ec, std::ignore) = co_await bhttp::async_read_some(
            c.stream, c.buffer, parser, asio::bind_cancellation_slot(c.readCancel.slot(), tuple));
        got = buffer.size() - parser.get().body().size;
        if (ec == bhttp::error::need_buffer) ec = {};
      }
      c.bodyReadPending = false;
      if (ec == asio::error::operation_aborted && c.bodyTimedOut) throw BodyTimeout();
      if (ec) throw boost::system::system_error(ec);
    }
    if (c.requestLeft) *c.requestLeft -= got;
    if (got > 0) co_return got;
  }
  co_return 0;
}

namespace {

template <class Body>
void fillHead(bhttp::response<Body>& res, int status, const bhttp::fields& headers, bool keepAlive,
              const bhttp::request_parser<bhttp::buffer_body>& parser) {
  res.result(static_cast<unsigned>(status));
  res.version(11);
  for (const auto& field : headers) res.set(field.name_string(), field.value());
  res.keep_alive(keepAlive && parser.get().keep_alive());
}

}  // namespace

asio::awaitable<void> Request::respond(int status, const bhttp::fields& headers,
                                       std::string_view body, bool keepAlive) {
  Connection& c = connection_;
  bhttp::response<bhttp::string_body> res;
  fillHead(res, status, headers, keepAlive, *c.parser);
  res.body() = body;
  res.prepare_payload();
  c.responseStarted = true;
  c.status = status;
  c.keepAlive = res.keep_alive();
  c.stream.expiresAfter(c.limits.write);
  co_await bhttp::async_write(c.stream, res, asio::use_awaitable);
  c.responseDone = true;
}

asio::awaitable<void> Request::beginResponse(int status, const bhttp::fields& headers,
                                             std::uint64_t contentLength, bool keepAlive) {
  Connection& c = connection_;
  bhttp::response<bhttp::empty_body> res;
  fillHead(res, status, headers, keepAlive, *c.parser);
  res.content_length(contentLength);
  c.responseStarted = true;
  c.status = status;
  c.keepAlive = res.keep_alive();
  c.responseLeft = contentLength;
  bhttp::response_serializer<bhttp::empty_body> serializer(res);
  c.stream.expiresAfter(c.limits.write);
  co_await bhttp::async_write_header(c.stream, serializer, asio::use_awaitable);
  c.responseDone = contentLength == 0;
}

asio::awaitable<void> Request::writeBody(asio::const_buffer bytes) {
  Connection& c = connection_;
  if (bytes.size() > c.responseLeft) throw std::logic_error("Response body longer than announced");
  c.stream.expiresAfter(c.limits.write);
  co_await asio::async_write(c.stream, bytes, asio::use_awaitable);
  c.responseLeft -= bytes.size();
  c.responseDone = c.responseLeft == 0;
}

bool Request::responseStarted() const { return connection_.responseStarted; }

int Request::status() const { return connection_.status; }

// Known from the accept: asking the socket would cost a system call per request.
std::string Request::remoteAddress() const { return connection_.peer.to_string(); }

void Request::closeConnection() {
  boost::system::error_code ignored;
  connection_.stream.socket().close(ignored);
}

namespace {

asio::awaitable<void> refuseCoding(Request& request) {
  bhttp::fields headers;
  headers.set(bhttp::field::content_type, "application/json; charset=utf-8");
  co_await request.respond(400, headers, R"({"error":"bad_request","message":"Unsupported transfer coding"})", false);
}

// The request line for the log, cut short: a stranger's target may be long.
std::string describe(const Request& request) {
  constexpr std::size_t shown = 200;
  const std::string_view target = request.target();
  std::string line = std::string(request.method()) + " " + std::string(target.substr(0, shown));
  if (target.size() > shown) line += "…";
  return line;
}

}  // namespace

struct Server::State {
  State(asio::any_io_executor executor, std::shared_ptr<asio::ssl::context> context,
        Handler handler, Limits limits)
      : executor(executor),
        context(std::move(context)),
        acceptor(executor),
        handler(std::move(handler)),
        limits(limits),
        allEnded(executor) {}

  asio::awaitable<void> acceptLoop(std::shared_ptr<State> self);
  asio::awaitable<void> serve(std::shared_ptr<Connection> connection);
  asio::awaitable<void> lingeringClose(Connection& connection);
  void ended() {
    if (closing) allEnded.cancel();
    returnMemoryAfterACrowd();
  }
  // Hundreds of connections leave their TLS state and buffers in the allocator's free lists; once
  // the crowd has gone, they go back to the system.
  void returnMemoryAfterACrowd() {
    if (!crowded || connections.size() > 4) return;
    crowded = false;
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
  }
  // Stops accepting and cuts every connection; their loops then end.
  void closeAll() {
    closing = true;
    boost::system::error_code ec;
    acceptor.close(ec);
    for (const auto& connection : connections) connection->stream.socket().close(ec);
  }

  // Whether a new connection from address may come in. A stranger makes room for it where
  // strangers hold their share, or where its address holds its own; a full server otherwise
  // refuses.
  bool admit(const asio::ip::address& address) {
    Connection* room = nullptr;
    if (occupants->from(address) >= limits.maxUnauthenticatedPerAddress) {
      room = occupants->oldestFrom(address);
    } else if (occupants->strangers >= limits.maxUnauthenticated || held() >= limits.maxConnections) {
      room = occupants->oldestOfBusiest();
    }
    if (room) {
      room->displace();
      return true;
    }
    return held() < limits.maxConnections;
  }
  std::size_t held() const { return connections.size() - occupants->displaced; }

  asio::any_io_executor executor;
  std::shared_ptr<asio::ssl::context> context;
  tcp::acceptor acceptor;
  Handler handler;
  Limits limits;
  std::shared_ptr<Occupants> occupants = std::make_shared<Occupants>();
  std::list<std::shared_ptr<Connection>> connections;
  bool accepting = false;
  bool closing = false;
  bool crowded = false;  // more than a quarter of the connections were taken since the last trim
  asio::steady_timer allEnded;  // woken whenever something ends while closing
};

asio::awaitable<void> Server::State::acceptLoop(std::shared_ptr<State> self) {
  accepting = true;
  while (!closing) {
    auto [ec, socket] = co_await acceptor.async_accept(tuple);
    if (closing || ec == asio::error::operation_aborted) break;
    if (ec) {
      // Out of descriptors and the like: give running connections a moment to end.
      asio::steady_timer pause(executor, std::chrono::milliseconds(50));
      co_await pause.async_wait(tuple);
      continue;
    }
    const auto remote = socket.remote_endpoint(ec);
    if (ec) continue;
    const asio::ip::address address = plainAddress(remote.address());
    if (!admit(address)) continue;  // the socket closes here
    socket.set_option(tcp::no_delay(true), ec);
    auto connection = std::make_shared<Connection>(std::move(socket), *context, limits, address, occupants);
    const auto it = connections.insert(connections.end(), connection);
    if (connections.size() > limits.maxConnections / 4) crowded = true;
    asio::co_spawn(executor, serve(connection), [self, it](std::exception_ptr) {
      self->connections.erase(it);
      self->ended();
    });
  }
  accepting = false;
  ended();
}

asio::awaitable<void> Server::State::serve(std::shared_ptr<Connection> c) {
  c->stream.expiresAt(c->until(limits.handshake));
  auto [handshakeError] = co_await c->stream.async_handshake(asio::ssl::stream_base::server, tuple);
  if (handshakeError) co_return;
  for (;;) {
    c->beginRequest();
    c->stream.expiresAt(c->until(limits.requestHead));
    auto [ec, ignored] = co_await bhttp::async_read_header(c->stream, c->buffer, *c->parser, tuple);
    if (ec) co_return;  // closed, timed out, head too large or not HTTP
    c->headRead();
    Request request(*c);
    try {
      if (plainFraming(c->parser->get())) {
        co_await handler(request);
      } else {
        co_await refuseCoding(request);
      }
    } catch (...) {
      // The connection was lost, or the handler gave up on it: nothing more can be said on it.
      logAbsorbed(LogArea::service, "serving " + describe(request));
      co_return;
    }
    if (!c->responseDone) co_return;
    if (!c->keepAlive || !c->requestBodyDone()) {
      co_await lingeringClose(*c);
      co_return;
    }
  }
}

// Closing with close_notify tells the client that the answer is whole. Closing a socket with
// unread request bytes makes the kernel send a reset, which can destroy the answer before the
// client reads it: so stop sending, then read and discard what the client still sends, for a
// bounded time.
asio::awaitable<void> Server::State::lingeringClose(Connection& c) {
  c.stream.expiresAfter(limits.write);
  if (auto [notifyError] = co_await c.stream.async_shutdown(tuple); notifyError) co_return;
  tcp::socket& socket = c.stream.socket();
  boost::system::error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  if (ec) co_return;
  c.stream.expiresAfter(limits.linger);
  std::array<char, 16 * 1024> discard;
  for (;;) {
    auto [waitError] = co_await c.stream.asyncWait(tcp::socket::wait_read, tuple);
    if (waitError) co_return;
    socket.read_some(asio::buffer(discard), ec);
    if (ec && ec != asio::error::would_block) co_return;
  }
}

Server::Server(asio::any_io_executor executor, std::shared_ptr<asio::ssl::context> context,
               const tcp::endpoint& endpoint, Handler handler, Limits limits)
    : state_(std::make_shared<State>(executor, std::move(context), std::move(handler), limits)) {
  tcp::acceptor& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol());
  if (endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(false));
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
}

Server::~Server() { state_->closeAll(); }

std::uint16_t Server::port() const { return state_->acceptor.local_endpoint().port(); }

void Server::start() { asio::co_spawn(state_->executor, state_->acceptLoop(state_), asio::detached); }

asio::awaitable<void> Server::close() {
  State& s = *state_;
  s.closeAll();
  while (s.accepting || !s.connections.empty()) {
    s.allEnded.expires_at(asio::steady_timer::time_point::max());
    co_await s.allEnded.async_wait(tuple);
  }
}

}  // namespace tolka::core::http
