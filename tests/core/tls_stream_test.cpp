// The TLS stream both ends use: bytes intact either way, how a peer's leaving shows, time limits,
// and a closed socket staying closed.
#include "core/http/tls_stream.h"

#include "core/identity.h"
#include "tests/support/phone_requests.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace tolka::core::http {
namespace {

using boost::system::error_code;
using namespace std::chrono_literals;
using test::pattern;
namespace ssl = asio::ssl;

ssl::context clientContext() {
  ssl::context context(ssl::context::tls_client);
  context.set_verify_mode(ssl::verify_none);
  return context;
}

class TlsStreamTest : public ::testing::Test {
 protected:
  // A connected TCP pair on loopback: the server's end and the client's.
  std::pair<tcp::socket, tcp::socket> sockets() {
    tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    return {acceptor.accept(), std::move(client)};
  }

  // Runs both handshakes to the end.
  template <class Server, class Client>
  void handshake(Server& server, Client& client) {
    error_code serverError = asio::error::would_block, clientError = asio::error::would_block;
    server.async_handshake(ssl::stream_base::server, [&](error_code e) { serverError = e; });
    client.async_handshake(ssl::stream_base::client, [&](error_code e) { clientError = e; });
    runAll();
    ASSERT_FALSE(serverError) << serverError.message();
    ASSERT_FALSE(clientError) << clientError.message();
  }

  void runAll() {
    io.restart();
    io.run();
  }
  // For when a timer keeps the loop busy after the operations of interest. Fails the test when
  // `done` still does not hold after a minute.
  template <class Done>
  void runUntil(Done done) {
    io.restart();
    const auto giveUp = TlsStream::Clock::now() + 60s;
    while (!done() && io.run_one_until(giveUp)) {
    }
    if (!done()) ADD_FAILURE() << "the operations did not end within a minute";
  }

  asio::io_context io;
  ssl::context serverTls = ReceiverIdentity::generate().serverContext();
  ssl::context clientTls = clientContext();
};

// A stream pair, both ends ours, handshaken.
class TlsPairTest : public TlsStreamTest {
 protected:
  void SetUp() override {
    auto [s, c] = sockets();
    server.emplace(std::move(s), serverTls);
    client.emplace(std::move(c), clientTls);
    handshake(*server, *client);
  }

  // Reads until `size` bytes came or the stream failed, `piece` bytes per read at most, each
  // read started from the completion of the one before; runs what else was started meanwhile,
  // until `done` says so (given whether the reads ended) or nothing is left to run.
  std::string readPieces(TlsStream& from, std::size_t size, std::size_t piece, error_code& error,
                         const std::function<bool(bool)>& done = {}) {
    std::string got;
    std::string buffer(piece, '\0');
    bool ended = false;
    std::function<void()> next = [&] {
      from.async_read_some(asio::buffer(buffer), [&](error_code e, std::size_t n) {
        got.append(buffer, 0, n);
        error = e;
        ended = e || got.size() >= size;
        if (!ended) next();
      });
    };
    next();
    if (done) {
      runUntil([&] { return done(ended); });
    } else {
      runAll();
    }
    return got;
  }

  std::optional<TlsStream> server, client;
};

TEST_F(TlsPairTest, BytesArriveWholeAndInOrderBothWays) {
  struct Case {
    std::size_t head, body, piece;
  };
  // Heads and bodies as a server or a phone writes them; reads smaller than a record, of a
  // record and more, and so small that a megabyte takes more reads than a stack has frames.
  for (const Case c : {Case{0, 1, 64 * 1024}, Case{100, 20'000, 64 * 1024}, Case{300, 3 << 20, 16 * 1024 + 1},
                       Case{40, 1 << 20, 7}}) {
    SCOPED_TRACE(testing::Message() << c.head << " + " << c.body << " bytes read " << c.piece << " at a time");
    const std::string head = pattern(c.head), body = pattern(c.body + 1).substr(1);
    for (auto [from, to] : {std::pair{&*server, &*client}, std::pair{&*client, &*server}}) {
      error_code writeError, readError;
      std::size_t written = 0;
      asio::async_write(*from, std::array{asio::buffer(head), asio::buffer(body)},
                        [&](error_code e, std::size_t n) { writeError = e, written = n; });
      const std::string got = readPieces(*to, head.size() + body.size(), c.piece, readError);
      ASSERT_FALSE(writeError) << writeError.message();
      ASSERT_FALSE(readError) << readError.message();
      EXPECT_EQ(written, head.size() + body.size());
      EXPECT_TRUE(got == head + body) << "got " << got.size() << " bytes";
    }
  }
}

// With the smallest send buffer the kernel allows, a send takes part of the records held back
// for one system call, often none of the record being written: every byte must still arrive
// once, in order, whichever end writes.
TEST_F(TlsPairTest, GatheredWritesArriveWholeThroughASocketThatTakesLittleAtATime) {
  for (TlsStream* end : {&*server, &*client}) {
    end->gatherRecords();
    end->socket().set_option(asio::socket_base::send_buffer_size(1));
    end->expiresAfter(20s);  // bytes that never come fail the read instead of hanging the test
  }
  const std::string body = pattern(1 << 20);
  for (auto [from, to] : {std::pair{&*server, &*client}, std::pair{&*client, &*server}}) {
    std::optional<error_code> writeError;
    error_code readError;
    asio::async_write(*from, asio::buffer(body), [&](error_code e, std::size_t) { writeError = e; });
    // The deadline's timer outlives the operations; the loop stops when both ended.
    const std::string got =
        readPieces(*to, body.size(), 1000, readError, [&](bool readsEnded) { return readsEnded && writeError; });
    ASSERT_TRUE(writeError);
    ASSERT_FALSE(*writeError) << writeError->message();
    ASSERT_FALSE(readError) << readError.message();
    EXPECT_TRUE(got == body) << "got " << got.size() << " bytes";
  }
}

TEST_F(TlsPairTest, WritingToAPeerThatLeftFailsWithoutStoppingTheProcess) {
  client.reset();
  const std::string megabyte = pattern(1 << 20);
  error_code error;
  for (int i = 0; i < 64 && !error; ++i) {
    asio::async_write(*server, asio::buffer(megabyte), [&](error_code e, std::size_t) { error = e; });
    runAll();
  }
  EXPECT_TRUE(error == asio::error::broken_pipe || error == asio::error::connection_reset) << error.message();
}

TEST_F(TlsPairTest, ClosedSocketStaysClosedEvenWhenItsNumberIsTakenAgain) {
  const auto number = server->socket().native_handle();
  server->socket().close();
  auto [other, otherPeer] = sockets();  // most likely given the number just freed
  SCOPED_TRACE(testing::Message() << "number reused: " << (other.native_handle() == number));

  error_code writeError, readError;
  asio::async_write(*server, asio::buffer(std::string("stray")), [&](error_code e, std::size_t) { writeError = e; });
  std::array<char, 16> buffer;
  server->async_read_some(asio::buffer(buffer), [&](error_code e, std::size_t) { readError = e; });
  runAll();
  EXPECT_EQ(writeError, asio::error::bad_descriptor);
  EXPECT_EQ(readError, asio::error::bad_descriptor);
  otherPeer.non_blocking(true);
  error_code nothing;
  otherPeer.read_some(asio::buffer(buffer), nothing);
  EXPECT_EQ(nothing, asio::error::would_block);
}

TEST_F(TlsPairTest, WaitsEndAtTheDeadlineAndCloseTheSocket) {
  std::array<char, 16> buffer;
  std::optional<error_code> error;
  const auto ended = [&] { return error.has_value(); };
  // A watchdog armed for a far deadline must still honour a nearer one set later.
  server->expiresAfter(1h);
  server->async_read_some(asio::buffer(buffer), [&](error_code e, std::size_t) { error = e; });
  asio::async_write(*client, asio::buffer(std::string("x")), [](error_code, std::size_t) {});
  runUntil(ended);
  ASSERT_EQ(error, error_code()) << error->message();

  server->expiresAfter(50ms);
  error.reset();
  const auto started = TlsStream::Clock::now();
  server->async_read_some(asio::buffer(buffer), [&](error_code e, std::size_t) { error = e; });
  runUntil(ended);
  EXPECT_EQ(error, error_code(asio::error::timed_out));
  EXPECT_LT(TlsStream::Clock::now() - started, 20s);
  EXPECT_FALSE(server->socket().is_open());

  // Without a deadline, a silent peer is waited for: here until the server's socket closed above.
  error.reset();
  client->async_read_some(asio::buffer(buffer), [&](error_code e, std::size_t) { error = e; });
  runUntil(ended);
  ASSERT_TRUE(error);
  EXPECT_TRUE(*error == ssl::error::stream_truncated || *error == asio::error::connection_reset) << error->message();
}

// A connection may end in the same turn of the loop in which its deadline passes: its stream is
// then gone before the watchdog's handler runs. (The fault this catches shows under ./dev asan.)
TEST_F(TlsStreamTest, StreamMayGoInTheTurnItsDeadlinePasses) {
  auto [s, c] = sockets();
  auto server = std::make_unique<TlsStream>(std::move(s), serverTls);
  TlsStream client(std::move(c), clientTls);
  handshake(*server, client);

  std::array<char, 16> buffer;
  bool read = false;
  server->expiresAfter(20ms);
  server->async_read_some(asio::buffer(buffer), [&](error_code e, std::size_t) {
    read = !e;
    server.reset();
  });
  asio::async_write(client, asio::buffer(std::string("x")), [](error_code, std::size_t) {});
  std::this_thread::sleep_for(60ms);  // the byte and the deadline now show in one turn
  runAll();
  EXPECT_TRUE(read);
  EXPECT_FALSE(server);
}

// The other end speaks through asio's own TLS stream, as a phone's library would differ from ours.
class TlsInteropTest : public TlsStreamTest {};

// A TLS 1.3 peer may ask for new keys at any moment, and our answer is a record of its own: it
// must not trip over a write of ours that the socket has taken only part of, nor a read in
// flight meanwhile.
TEST_F(TlsInteropTest, KeyUpdatesDuringAHalfSentWriteLeaveBothWaysIntact) {
  for (const bool gathering : {false, true}) {
    SCOPED_TRACE(gathering ? "gathering records" : "one record at a time");
    auto [s, c] = sockets();
    TlsStream server(std::move(s), serverTls);
    ssl::stream<tcp::socket> phone(std::move(c), clientTls);
    handshake(server, phone);
    if (gathering) server.gatherRecords();
    server.socket().set_option(asio::socket_base::send_buffer_size(4096));
    server.expiresAfter(20s);

    // The server writes while it reads; the phone asks for new keys with every byte it sends.
    const std::string big = pattern(16 << 20);
    std::optional<error_code> writeError;
    asio::async_write(server, asio::buffer(big), [&](error_code e, std::size_t) { writeError = e; });
    constexpr int updates = 200;
    std::string heard;
    std::array<char, 64> buffer;
    std::optional<error_code> readError;
    std::function<void()> listen = [&] {
      server.async_read_some(asio::buffer(buffer), [&](error_code e, std::size_t n) {
        heard.append(buffer.data(), n);
        if (e || heard.size() == updates) return void(readError = e);
        listen();
      });
    };
    listen();
    int asked = 0;
    asio::steady_timer pace(io);
    std::function<void()> ask = [&] {
      ASSERT_EQ(SSL_key_update(phone.native_handle(), SSL_KEY_UPDATE_REQUESTED), 1);
      asio::async_write(phone, asio::buffer("k", 1), [&](error_code e, std::size_t) {
        if (e || ++asked == updates) return;
        pace.expires_after(1ms);
        pace.async_wait([&](error_code) { ask(); });
      });
    };
    ask();
    // The phone reads slowly, so that the server's writes keep waiting for room.
    std::string got;
    std::array<char, 1500> piece;
    std::optional<error_code> phoneError;
    std::function<void()> take = [&] {
      phone.async_read_some(asio::buffer(piece), [&](error_code e, std::size_t n) {
        got.append(piece.data(), n);
        if (e || got.size() >= big.size()) return void(phoneError = e);
        take();
      });
    };
    take();
    runUntil([&] { return readError && writeError && phoneError; });

    ASSERT_TRUE(readError);
    EXPECT_FALSE(*readError) << readError->message();
    EXPECT_EQ(heard, std::string(updates, 'k'));
    ASSERT_TRUE(writeError);
    EXPECT_FALSE(*writeError) << writeError->message();
    ASSERT_TRUE(phoneError);
    EXPECT_FALSE(*phoneError) << phoneError->message();
    EXPECT_TRUE(got == big) << "the phone got " << got.size() << " bytes, or other bytes";
  }
}

TEST_F(TlsInteropTest, PeerLeavingShowsAsEndOfStreamOrTruncation) {
  for (const bool closeNotify : {true, false}) {
    SCOPED_TRACE(closeNotify ? "close_notify" : "TCP close alone");
    auto [s, c] = sockets();
    TlsStream server(std::move(s), serverTls);
    ssl::stream<tcp::socket> phone(std::move(c), clientTls);
    handshake(server, phone);

    const std::string message = pattern(40'000);
    asio::async_write(phone, asio::buffer(message), [&](error_code, std::size_t) {
      if (closeNotify) {
        phone.async_shutdown([](error_code) {});
      } else {
        phone.next_layer().shutdown(tcp::socket::shutdown_send);  // a FIN, no reset over unread tickets
      }
    });
    std::string got;
    error_code error;
    std::array<char, 4096> buffer;
    std::function<void()> next = [&] {
      server.async_read_some(asio::buffer(buffer), [&](error_code e, std::size_t n) {
        got.append(buffer.data(), n);
        error = e;
        if (!e) return next();
        phone.next_layer().close();  // its shutdown would wait for an answer that never comes
      });
    };
    next();
    runAll();
    EXPECT_TRUE(got == message) << "got " << got.size() << " bytes";
    EXPECT_EQ(error, closeNotify ? error_code(asio::error::eof) : error_code(ssl::error::stream_truncated))
        << error.message();
  }
}

}  // namespace
}  // namespace tolka::core::http
