/*
 * Drives the blocking client in peer::Connection against a real HTTPS server inside the test
 * process. The fixture creates a certificate, starts the server with it on a port the system
 * picks, and computes the client's pin from the same certificate. The server's coroutines share
 * one thread and take a connection's requests one after another, echoing or hashing what arrived
 * so the test thread can compare it. The request counter spans all connections of a server, which
 * lets a test prove how many requests really got through or that a reused connection is still in
 * step.
 */
#include "peer/client.h"

#include "core/digest.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace http = boost::beast::http;
namespace json = boost::json;
using tcp = asio::ip::tcp;
using tolka::peer::Connection;
using tolka::peer::Headers;
using tolka::peer::PinMismatch;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A throw-away self-signed P-256 certificate.
struct TestCertificate {
  // The deleters are function pointers, so each must be handed over along with its object.
  // Creation returns null on failure, which the constructor checks before touching either one.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_EC_gen("P-256"), &EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> cert{X509_new(), &X509_free};

  TestCertificate() {
    if (!key || !cert) throw std::runtime_error("cannot create a test key");
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Both limits are offsets in seconds from now: valid at once, for one hour.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("peer test"), -1, -1, 0);
    // Issuer equal to subject is what makes the certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    // Signing comes last because the signature covers all the fields set above. X509_sign returns
    // the signature's size, or 0 on failure.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) throw std::runtime_error("cannot sign");
  }

  std::string der() const {
    unsigned char* bytes = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself. The string copies it, so it is
    // freed right after.
    const int length = i2d_X509(cert.get(), &bytes);
    std::string result(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    OPENSSL_free(bytes);
    return result;
  }
};

// Recognisable bytes, so a lost, doubled or reordered chunk shows.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone would repeat every 256 bytes and hide a lost block of that size; i / 251 shifts
  // the sequence. Byte 0 is 0, while byte 256 is (1792 + 1) % 256 = 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

// A minimal HTTPS server on 127.0.0.1 with a few routes, run on its own thread:
//   /echo        JSON of what arrived; X-Echo repeats the X-Test request header
//   /count       how many requests this server had before this one
//   /upload      JSON with the body's size and SHA-256
//   /bytes/N     N pattern bytes with Content-Length; /chunked/N the same in 3000-byte chunks
//   /close       "bye" with Connection: close
//   /reject      413 and close as soon as the head is in, without reading the body
//   /silent      never answers
class TestServer {
 public:
  explicit TestServer(const TestCertificate& certificate) {
    SSL_CTX_use_certificate(tls_.native_handle(), certificate.cert.get());
    SSL_CTX_use_PrivateKey(tls_.native_handle(), certificate.key.get());
    acceptor_.open(tcp::v4());
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    // From here on the kernel queues connections, so a client may connect before the server thread
    // reaches its first accept.
    acceptor_.listen();
    // Spawned before the thread starts: run() returns at once when the io_context has no work.
    asio::co_spawn(io_, acceptLoop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }

  ~TestServer() {
    // The accept loop never ends by itself, so without stop() the join would wait forever. Joining
    // also keeps the thread from using members that are being destroyed.
    io_.stop();
    thread_.join();
  }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  using Request = http::request<http::string_body>;
  using Reply = http::response<http::string_body>;

  asio::awaitable<void> acceptLoop() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
      // A client going away ends its session; there is nothing to report.
      asio::co_spawn(io_, session(std::move(socket)), [](std::exception_ptr) {});
    }
  }

  asio::awaitable<void> session(tcp::socket socket) {
    ssl::stream<tcp::socket> stream(std::move(socket), tls_);
    co_await stream.async_handshake(ssl::stream_base::server, asio::use_awaitable);
    // Lives as long as the connection, not the request: a read may already pull in the start of
    // the next queued request, and those bytes must still be there in the next round.
    boost::beast::flat_buffer buffer;
    for (;;) {
      // A parser holds a single message, so each round needs a new one.
      http::request_parser<http::string_body> parser;
      // Only the head is read here, which lets /reject answer before the body has come. When the
      // client closes instead, this throws and ends the session.
      co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);
      // Counted once the head is in, so requests that are rejected or never answered count too.
      ++requests_;
      const std::string target(parser.get().target());
      if (target == "/reject") {
        Reply reply(http::status::payload_too_large, 11, "too large");
        reply.keep_alive(false);
        reply.prepare_payload();
        co_await http::async_write(stream, reply, asio::use_awaitable);
        break;
      }
      // Goes on with the same parser, so this reads just the body that belongs to the head above.
      co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
      // Back to waiting for a next request with the connection left open, so only the client's
      // time limit can end its wait.
      if (target == "/silent") continue;
      if (target.starts_with("/chunked/")) {
        co_await sendChunked(stream, pattern(sizeIn(target)));
        continue;
      }
      Reply reply = route(parser.get());
      co_await http::async_write(stream, reply, asio::use_awaitable);
      if (!reply.keep_alive()) break;
    }
    // Sends the TLS closing message, so the client sees an orderly end rather than a cut
    // connection.
    co_await stream.async_shutdown(asio::use_awaitable);
  }

  // Written by hand: chunk boundaries then fall inside the client's read buffer.
  static asio::awaitable<void> sendChunked(ssl::stream<tcp::socket>& stream, std::string body) {
    http::response<http::empty_body> head(http::status::ok, 11);
    head.chunked(true);
    http::response_serializer<http::empty_body> serializer(head);
    co_await http::async_write_header(stream, serializer, asio::use_awaitable);
    // 100000 bytes make 33 chunks of 3000 and one of 1000. An empty body skips the loop, as a
    // chunk of size zero would already mark the end.
    for (std::size_t at = 0; at < body.size(); at += 3000) {
      // A view into body, which the coroutine holds by value, so it stays valid while the write is
      // suspended.
      const std::string_view piece = std::string_view(body).substr(at, 3000);
      co_await asio::async_write(stream, http::make_chunk(asio::buffer(piece)), asio::use_awaitable);
    }
    co_await asio::async_write(stream, http::make_chunk_last(), asio::use_awaitable);
  }

  static std::size_t sizeIn(const std::string& target) {
    // "/bytes/100000" gives 100000. Text that is not a number throws and ends the session.
    return std::stoul(target.substr(target.rfind('/') + 1));
  }

  Reply route(const Request& request) const {
    const std::string target(request.target());
    Reply reply(http::status::ok, 11);
    // Matched by prefix so that a query such as ?x=1 still arrives here and shows up in the echoed
    // target.
    if (target.starts_with("/echo")) {
      reply.set(http::field::content_type, "application/json");
      reply.set("X-Echo", request["X-Test"]);
      // A header that did not arrive is echoed as an empty string, which keeps a missing
      // Content-Length apart from one of "0".
      reply.body() = json::serialize(json::object{
          {"method", request.method_string()},
          {"target", request.target()},
          {"authorization", request[http::field::authorization]},
          {"contentLength", request[http::field::content_length]},
          {"body", request.body()}});
    } else if (target == "/count") {
      // This request was already counted when its head came in, hence the minus one.
      reply.body() = std::to_string(requests_ - 1);
    } else if (target == "/upload") {
      reply.body() = json::serialize(json::object{
          {"size", request.body().size()}, {"sha256", tolka::core::sha256Hex(request.body())}});
    } else if (target.starts_with("/bytes/")) {
      reply.body() = pattern(sizeIn(target));
    } else if (target == "/close") {
      reply.keep_alive(false);
      reply.body() = "bye";
    } else {
      reply.result(http::status::not_found);
    }
    // Derives Content-Length from the body, so it has to follow the last change to it.
    reply.prepare_payload();
    return reply;
  }

  asio::io_context io_;
  ssl::context tls_{ssl::context::tls_server};
  tcp::acceptor acceptor_{io_};
  int requests_ = 0;  // touched only on the server thread
  std::thread thread_;
};

class PeerClientTest : public ::testing::Test {
 protected:
  Connection connect(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return Connection("127.0.0.1", server.port(), pin, timeout);
  }

  // Order matters: members are initialised from top to bottom, and both the server and the pin are
  // made from the certificate.
  TestCertificate certificate;
  TestServer server{certificate};
  const std::string pin = tolka::peer::fingerprintOfDer(certificate.der());
};

TEST(PeerFingerprint, IsUnpaddedBase64UrlOfSha256) {
  // A 32-byte digest takes 43 characters without padding. This one contains both "-" and "_", the
  // two characters that differ from ordinary Base64.
  EXPECT_EQ(tolka::peer::fingerprintOfDer("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST_F(PeerClientTest, PinningAcceptsTheRightCertificateAndRejectsAnyOther) {
  // The constructor itself must throw, so a caller never holds a connection to the wrong server.
  EXPECT_THAT([&] { Connection("127.0.0.1", server.port(), tolka::peer::fingerprintOfDer("other")); },
              ThrowsMessage<PinMismatch>(HasSubstr("does not match the pairing")));

  // An empty pin accepts the certificate and leaves it to the caller to inspect.
  Connection unpinned("127.0.0.1", server.port(), "");
  EXPECT_EQ(unpinned.serverCertificateDer(), certificate.der());
  EXPECT_EQ(unpinned.serverFingerprint(), pin);

  Connection pinned = connect();
  EXPECT_EQ(pinned.serverFingerprint(), pin);
  // The rejected connection never got as far as a request.
  EXPECT_EQ(pinned.request("GET", "/count").body, "0");
}

TEST_F(PeerClientTest, RequestCarriesHeadersAndBodyAndReadsTheJsonAnswer) {
  Connection connection = connect();
  Headers headers = tolka::peer::bearer("secret-token");
  headers.emplace_back("X-Test", "hello");
  const tolka::peer::Response response =
      connection.request("POST", "/echo?x=1", headers, R"({"a":1})");
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.keepAlive);
  EXPECT_EQ(response.header("X-Echo"), "hello");
  // Looked up in lower case although the server sent "Content-Type"; the absent header below reads
  // as empty instead of throwing.
  EXPECT_EQ(response.header("content-type"), "application/json");
  EXPECT_EQ(response.header("X-Absent"), "");
  EXPECT_EQ(response.json(), (json::object{{"method", "POST"},
                                           {"target", "/echo?x=1"},
                                           {"authorization", "Bearer secret-token"},
                                           {"contentLength", "7"},
                                           {"body", R"({"a":1})"}}));

  // Content-Length goes with every PUT and POST, and with no bodiless GET.
  struct Case {
    const char* method;
    const char* contentLength;
  };
  for (const Case& c : {Case{"GET", ""}, Case{"PUT", "0"}, Case{"POST", "0"}}) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(connection.request(c.method, "/echo").json().at("contentLength"), c.contentLength);
  }
}

TEST(PeerResponse, JsonRefusesABodyThatIsNotAnObject) {
  tolka::peer::Response response;
  // Three ways to fail: text that is not JSON, valid JSON of another kind, and no text at all.
  for (const char* body : {"bye", "[1]", ""}) {
    response.body = body;
    EXPECT_THROW(response.json(), std::runtime_error) << body;
  }
}

TEST_F(PeerClientTest, KeepAliveFollowsTheConnectionHeader) {
  Connection connection = connect();
  EXPECT_TRUE(connection.request("GET", "/count").keepAlive);

  const tolka::peer::Response closing = connection.request("GET", "/close");
  EXPECT_EQ(closing.body, "bye");
  EXPECT_FALSE(closing.keepAlive);
  // The answer can be read before the server's close arrives, so the test waits for the close
  // before checking isOpen().
  EXPECT_TRUE(connection.waitClosedByServer(std::chrono::seconds(30)));
  EXPECT_FALSE(connection.isOpen());
}

TEST_F(PeerClientTest, StreamedUploadArrivesWhole) {
  const std::string data = pattern(900000);
  Connection connection = connect();
  // Pieces smaller and larger than a TLS record; the first goes out with the head when it fits.
  for (const std::vector<std::size_t>& pieces : std::vector<std::vector<std::size_t>>{{1, 1000, 65536, 100}, {400000, 1000}}) {
    // The head announces the full size, so the pieces must add up to it exactly. The first list
    // sends 66637 bytes and leaves 833363 for the last write, the second 401000 and 499000.
    connection.beginRequest("PUT", "/upload", tolka::peer::bearer("t"), data.size());
    std::size_t sent = 0;
    for (const std::size_t size : pieces) {
      connection.writeBody(std::string_view(data).substr(sent, size));
      sent += size;
    }
    connection.writeBody(std::string_view(data).substr(sent));

    const json::object answer = connection.readResponse().json();
    EXPECT_EQ(answer.at("size"), json::value(data.size()));
    EXPECT_EQ(answer.at("sha256"), json::value(tolka::core::sha256Hex(data)));
    EXPECT_TRUE(connection.isOpen());
  }
}

TEST_F(PeerClientTest, QueuedRequestsAreAnsweredInOrder) {
  const std::string data = pattern(5000);
  Connection connection = connect();
  // All three go out before any answer is read, so the server finds later requests waiting in its
  // buffer.
  connection.queueRequest("PUT", "/upload", tolka::peer::bearer("t"), data);
  connection.queueRequest("POST", "/echo", {}, R"({"a":1})");
  connection.queueRequest("GET", "/count", {}, {});
  EXPECT_EQ(connection.readResponse().json().at("sha256"), json::value(tolka::core::sha256Hex(data)));
  EXPECT_EQ(connection.readResponse().json().at("body"), R"({"a":1})");
  EXPECT_EQ(connection.readResponse().body, "2");

  // The server closes after its answer: what was queued behind that request stays unanswered.
  connection.queueRequest("GET", "/close", {}, {});
  connection.queueRequest("GET", "/count", {}, {});
  EXPECT_FALSE(connection.readResponse().keepAlive);
  EXPECT_THROW(connection.readResponse(), std::runtime_error);
}

TEST_F(PeerClientTest, EarlyAnswerCanBeReadBeforeTheBodyIsComplete) {
  Connection connection = connect();
  // Announces 1048576 bytes but sends 1000; the server answers from the head alone.
  connection.beginRequest("PUT", "/reject", {}, 1 << 20);
  connection.writeBody(pattern(1000));
  const tolka::peer::Response response = connection.readResponse();
  EXPECT_EQ(response.status, 413);
  EXPECT_FALSE(response.keepAlive);
  EXPECT_TRUE(connection.waitClosedByServer(std::chrono::seconds(30)));
}

TEST_F(PeerClientTest, StreamedDownloadIsReadInChunks) {
  Connection connection = connect();
  for (const char* framing : {"/bytes/", "/chunked/"}) {
    // Size 0 checks that an empty body ends at once under both framings.
    for (std::size_t size : {0, 100000}) {
      const std::string target = framing + std::to_string(size);
      SCOPED_TRACE(target);
      connection.beginRequest("GET", target, {}, 0);
      const tolka::peer::Response head = connection.readResponseHead();
      EXPECT_EQ(head.status, 200);
      EXPECT_EQ(head.body, "");

      std::string received;
      char chunk[4096];
      // Zero means the body has ended. The 4096-byte buffer does not line up with the 3000-byte
      // chunks, so reads and chunk boundaries fall at different places.
      while (std::size_t n = connection.readBodySome(chunk, sizeof chunk)) {
        ASSERT_LE(n, sizeof chunk);
        received.append(chunk, n);
      }
      EXPECT_EQ(received, pattern(size));
      // Asking again after the end must still give zero, not wait for more or take bytes of a
      // later answer.
      EXPECT_EQ(connection.readBodySome(chunk, sizeof chunk), 0u);
    }
  }
  // The connection stayed in step with the server through all four downloads.
  EXPECT_EQ(connection.request("GET", "/count").body, "4");
}

TEST_F(PeerClientTest, RawBytesReachTheServerUnchanged) {
  Connection connection = connect();
  // The split falls inside the header name "Host", so the server sees a valid request only if both
  // pieces arrive in order with nothing added.
  connection.writeRaw("GET /echo HTTP/1.1\r\nHo");
  connection.writeRaw("st: x\r\nX-Test: raw\r\n\r\n");
  const tolka::peer::Response response = connection.readResponse();
  EXPECT_EQ(response.header("X-Echo"), "raw");
  EXPECT_EQ(response.json().at("method"), "GET");
}

TEST_F(PeerClientTest, TimeLimitEndsAnUnansweredRequest) {
  Connection connection = connect(std::chrono::milliseconds(200));
  EXPECT_THAT([&] { connection.request("GET", "/silent"); },
              ThrowsMessage<std::runtime_error>(HasSubstr("timed out")));
  // A timed-out connection is given up: a late answer could otherwise be taken for the next
  // request's. The next request fails at once and does not reconnect.
  EXPECT_FALSE(connection.isOpen());
  EXPECT_THAT([&] { connection.request("GET", "/count"); },
              ThrowsMessage<std::runtime_error>(HasSubstr("connection is closed")));
}

TEST(PeerClientTimeLimit, EndsAHandshakeTheServerNeverAnswers) {
  // The kernel completes TCP connections on a listening socket; nobody ever speaks TLS on it.
  asio::io_context io;
  // Opens, binds and listens in one step, but nothing ever accepts. The limit therefore has to
  // cover the handshake inside the constructor as well.
  tcp::acceptor mute(io, {asio::ip::make_address("127.0.0.1"), 0});
  EXPECT_THAT([&] { Connection("127.0.0.1", mute.local_endpoint().port(), "", std::chrono::milliseconds(200)); },
              ThrowsMessage<std::runtime_error>(HasSubstr("timed out")));
}

}  // namespace
