#include "peer/client.h"

#include "core/http/tls_stream.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <openssl/x509.h>

#ifdef __linux__
#include <netinet/tcp.h>
#endif

#include <array>
#include <cstddef>
#include <optional>
#include <sstream>
#include <utility>

namespace tolka::peer {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// The most a TLS record carries.
constexpr std::size_t tlsRecord = 16 * 1024;
// Writes go out in pieces of at most this size, each counted when done: as large as the pieces
// a streamed body comes in, which therefore go in one write as before.
constexpr std::size_t writePiece = 256 * 1024;
// What the kernel may hold of a connection's bytes beyond those on the wire. Left to grow, it
// reaches megabytes, which a sender stopped or killed still sends after it: the computer, told
// to go on from the byte count it held when the sender came back, throws them away (2.4 MB of
// 256 MiB stopped half way over 6 ms and 40 MB/s, and what was still on its way).
constexpr int unsentAtMost = 256 * 1024;

#ifdef __linux__
// The system's tcp_info goes on past the C library's: two pacing rates, then the bytes acknowledged.
struct TcpInfo {
  tcp_info known;
  std::uint64_t pacingRate;
  std::uint64_t maxPacingRate;
  std::uint64_t bytesAcked;
};
static_assert(offsetof(TcpInfo, pacingRate) == 104 && offsetof(TcpInfo, bytesAcked) == 120);
#endif

std::string hostHeader(const std::string& host, std::uint16_t port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string certificateDer(SSL* ssl) {
  std::unique_ptr<X509, decltype(&X509_free)> cert(SSL_get1_peer_certificate(ssl), &X509_free);
  if (!cert) throw std::runtime_error("the server sent no certificate");
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(cert.get(), &bytes);
  if (length <= 0) throw std::runtime_error("the server certificate cannot be encoded");
  std::string der(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  OPENSSL_free(bytes);
  return der;
}

ssl::context clientContext() {
  ssl::context context(ssl::context::tls_client);
  // Trust comes from the pinned fingerprint, not from a certificate authority.
  context.set_verify_mode(ssl::verify_none);
  return context;
}

template <class Message>
Response headOf(Message& message) {
  Response response;
  response.status = static_cast<int>(message.result_int());
  response.keepAlive = message.keep_alive();
  response.headers = static_cast<const http::fields&>(message);
  return response;
}

template <class Body>
void prepare(http::request<Body>& request, std::string_view method, std::string_view target,
             const std::string& host) {
  request.version(11);
  request.method_string(method);
  request.target(target);
  request.set(http::field::host, host);
}

void applyHeaders(http::fields& fields, const Headers& headers) {
  for (const auto& [name, value] : headers) fields.set(name, value);
}

// A head as the bytes that go out: written as one piece, not as Beast's several.
template <class Message>
std::string textOf(const Message& message) {
  std::ostringstream text;
  text << message;
  return std::move(text).str();
}

}  // namespace

struct Connection::Impl {
  explicit Impl(std::chrono::milliseconds limit) : timeout(limit) {
    // Beast sizes each read by the room in this buffer: give it a TLS record's worth and more,
    // or downloads arrive in 512-byte reads.
    buffer.reserve(64 * 1024);
  }

  std::chrono::milliseconds timeout;
  std::string host;
  std::string authority;  // host:port as the Host header wants it
  asio::io_context io{1};
  ssl::context tls = clientContext();
  tcp::resolver resolver{io};
  core::http::TlsStream stream{io.get_executor(), tls};
  boost::beast::flat_buffer buffer;  // bytes read past the end of the last message stay here
  std::optional<http::response_parser<http::buffer_body>> download;
  std::string der;
  std::string fingerprint;
  // Held back to go out with the next bytes: queued requests, and a streamed request's head.
  std::string pending;
  bool open = true;
  std::atomic<std::uint64_t>* delivered = nullptr;
  Connection::Counted counted;
  std::uint64_t acknowledged = 0;  // by the server's system, when last counted

  // Bytes written but not yet acknowledged are no rate: a connection fills the system's buffer
  // at once when it starts a file.
  void countDelivered(std::size_t wrote) {
    if (!delivered) return;
#ifdef __linux__
    TcpInfo info{};
    socklen_t size = sizeof info;
    if (getsockopt(stream.socket().native_handle(), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
        size >= sizeof info) {
      wrote = info.bytesAcked - acknowledged;
      acknowledged = info.bytesAcked;
    }
#endif
    *delivered += wrote;
    if (counted) counted();
  }

  void close() {
    open = false;
    error_code ignored;
    stream.socket().close(ignored);
    resolver.cancel();
  }

  // Runs one asynchronous operation on the private io_context until it completes or `limit`
  // passes. Returns its error code, or nothing after a time-out (the connection is then closed).
  template <class Start>
  std::optional<error_code> run(const std::string& what, std::chrono::milliseconds limit,
                                Start&& start) {
    if (!open) throw std::runtime_error(what + " failed: the connection is closed");
    std::optional<error_code> result;
    start([&result](error_code ec, auto&&...) { result = ec; });
    io.restart();
    io.run_for(limit);
    if (!result) {
      close();  // makes the pending operation finish, so nothing refers to this frame afterwards
      io.restart();
      io.run();
      return std::nullopt;
    }
    return result;
  }

  void check(const std::string& what, std::optional<error_code> result) {
    if (!result) throw std::runtime_error(what + " timed out");
    if (*result) {
      close();
      throw std::runtime_error(what + " failed: " + result->message());
    }
  }

  template <class Start>
  void perform(const std::string& what, Start&& start) {
    check(what, run(what, timeout, std::forward<Start>(start)));
  }

  void write(const std::string& what, std::string_view bytes) {
    // Pieces, so that a counted rate moves as the bytes go rather than once per request.
    for (std::size_t at = 0; at < bytes.size(); at += writePiece) {
      const std::string_view piece = bytes.substr(at, writePiece);
      perform(what, [&](auto done) { asio::async_write(stream, asio::buffer(piece), done); });
      countDelivered(piece.size());
    }
  }

  // What is pending goes out with the first piece of a body, in one TLS record when both fit:
  // every record wakes the server.
  void writeBytes(const std::string& what, std::string_view bytes) {
    if (!pending.empty()) {
      std::string first = std::exchange(pending, {});
      if (first.size() + bytes.size() <= tlsRecord) {
        first += bytes;
        bytes = {};
      }
      write(what, first);
    }
    if (!bytes.empty()) write(what, bytes);
  }

  void sendPending() {
    if (!pending.empty()) writeBytes("sending the request", {});
  }

  void connect(std::uint16_t port) {
    authority = hostHeader(host, port);
    tcp::resolver::results_type endpoints;
    perform("resolving " + host, [&](auto done) {
      resolver.async_resolve(host, std::to_string(port),
                             [&endpoints, done](error_code ec, tcp::resolver::results_type found) {
                               endpoints = std::move(found);
                               done(ec);
                             });
    });
    perform("connecting to " + authority,
            [&](auto done) { asio::async_connect(stream.socket(), endpoints, done); });
    // Heads and bodies go out in separate writes; Nagle would hold the second one back.
    stream.socket().set_option(tcp::no_delay(true));
#ifdef TCP_NOTSENT_LOWAT
    stream.socket().set_option(asio::detail::socket_option::integer<IPPROTO_TCP, TCP_NOTSENT_LOWAT>(unsentAtMost));
#endif
    stream.gatherRecords();
    perform("TLS handshake", [&](auto done) { stream.async_handshake(ssl::stream_base::client, done); });
  }
};

Connection::Connection(std::string host, std::uint16_t port, std::string fingerprint,
                       std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>(timeout)) {
  Impl& c = *impl_;
  c.host = std::move(host);
  c.connect(port);
  // A throw below destroys impl_, which closes the socket.
  c.der = certificateDer(c.stream.native_handle());
  c.fingerprint = fingerprintOfDer(c.der);
  if (!fingerprint.empty() && fingerprint != c.fingerprint) throw PinMismatch(fingerprint, c.fingerprint);
}

Connection::~Connection() = default;
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

const std::string& Connection::serverFingerprint() const { return impl_->fingerprint; }

std::string Connection::serverCertificateDer() const { return impl_->der; }

void Connection::setTimeout(std::chrono::milliseconds timeout) { impl_->timeout = timeout; }

void Connection::countDeliveredIn(std::atomic<std::uint64_t>& counter, Counted counted) {
  impl_->delivered = &counter;
  impl_->counted = std::move(counted);
}

bool Connection::isOpen() const { return impl_->open && impl_->stream.socket().is_open(); }

Response Connection::request(std::string_view method, std::string_view target,
                             const Headers& headers, std::string_view body) {
  queueRequest(method, target, headers, body);
  return readResponse();
}

void Connection::queueRequest(std::string_view method, std::string_view target, const Headers& headers,
                              std::string_view body) {
  Impl& c = *impl_;
  http::request<http::empty_body> message;
  prepare(message, method, target, c.authority);
  if (!body.empty() || method == "PUT" || method == "POST") message.content_length(body.size());
  applyHeaders(message, headers);
  c.pending += textOf(message.base());
  c.pending += body;
}

void Connection::beginRequest(std::string_view method, std::string_view target,
                              const Headers& headers, std::uint64_t contentLength) {
  Impl& c = *impl_;
  http::request<http::empty_body> message;
  prepare(message, method, target, c.authority);
  message.content_length(contentLength);
  applyHeaders(message, headers);
  c.pending += textOf(message.base());
  if (contentLength == 0) c.sendPending();
}

void Connection::writeBody(std::string_view chunk) { impl_->writeBytes("sending the request body", chunk); }

void Connection::writeRaw(std::string_view bytes) { impl_->writeBytes("sending raw bytes", bytes); }

Response Connection::readResponse() {
  Impl& c = *impl_;
  c.sendPending();
  http::response_parser<http::string_body> parser;
  parser.body_limit(boost::none);  // downloads read into memory may be large
  c.perform("reading the response", [&](auto done) { http::async_read(c.stream, c.buffer, parser, done); });
  c.countDelivered(0);
  Response response = headOf(parser.get());
  response.body = std::move(parser.get().body());
  return response;
}

Response Connection::readResponseHead() {
  Impl& c = *impl_;
  c.sendPending();
  c.download.emplace();
  c.download->body_limit(boost::none);
  c.perform("reading the response head",
            [&](auto done) { http::async_read_header(c.stream, c.buffer, *c.download, done); });
  return headOf(c.download->get());
}

std::size_t Connection::readBodySome(char* buffer, std::size_t size) {
  Impl& c = *impl_;
  if (!c.download) throw std::logic_error("readBodySome needs readResponseHead first");
  if (size == 0) throw std::invalid_argument("readBodySome needs room for at least one byte");
  const std::string what = "reading the response body";
  while (!c.download->is_done()) {
    http::buffer_body::value_type& body = c.download->get().body();
    body.data = buffer;
    body.size = size;
    std::optional<error_code> result = c.run(what, c.timeout, [&](auto done) {
      http::async_read_some(c.stream, c.buffer, *c.download, done);
    });
    // A full buffer is how the parser hands the bytes back, not a failure.
    if (result == http::error::need_buffer) result = error_code();
    c.check(what, result);
    const std::size_t filled = size - body.size;
    if (filled > 0) return filled;
  }
  return 0;
}

bool Connection::waitClosedByServer(std::chrono::milliseconds limit) {
  Impl& c = *impl_;
  c.sendPending();
  const Clock::time_point deadline = Clock::now() + limit;
  c.buffer.consume(c.buffer.size());
  std::array<char, 4096> discard;
  for (;;) {
    const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                               std::chrono::milliseconds(0));
    std::optional<error_code> result = c.run("waiting for the server to close", left, [&](auto done) {
      c.stream.async_read_some(asio::buffer(discard), done);
    });
    if (!result) return false;
    if (*result) {
      // End of stream, a truncated TLS stream and a reset all mean the server went away.
      c.close();
      return true;
    }
  }
}

}  // namespace tolka::peer
