// What the HTTPS server under the receiver does for every endpoint: connection limits and
// deadlines before authentication, 100-continue and the lingering close.
#include "core/digest.h"
#include "core/receiver/receiver.h"

#include "peer/client.h"
#include "tests/support/eventually.h"
#include "tests/support/phone_requests.h"
#include "tests/support/captured_log.h"
#include "tests/support/receiver_fixture.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <thread>

namespace tolka::core {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A TCP connection from `source` (every 127.x.y.z is this machine) that never says anything,
// as a stranger holding a connection would.
class Stranger {
 public:
  Stranger(const std::string& source, std::uint16_t port) : socket_(io_) {
    socket_.open(asio::ip::tcp::v4());
    socket_.bind({asio::ip::make_address(source), 0});
    socket_.connect({asio::ip::address_v4::loopback(), port});
  }
  // Whether the server closed the connection within `limit`.
  bool closedWithin(std::chrono::milliseconds limit) {
    bool readable = false;
    socket_.async_wait(asio::socket_base::wait_read, [&](boost::system::error_code e) { readable = !e; });
    io_.restart();
    io_.run_for(limit);
    if (!readable) {
      socket_.cancel();
      io_.run();
      return false;
    }
    char byte;
    boost::system::error_code ec;
    socket_.read_some(asio::buffer(&byte, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

class ServerTest : public test::ReceiverFixture {
 protected:
  ReceiverOptions options() const override {
    ReceiverOptions o = ReceiverFixture::options();
    o.limits.maxConnections = 6;
    o.limits.maxUnauthenticated = 4;
    o.limits.maxUnauthenticatedPerAddress = 2;
    // Strangers stay until they are made to leave.
    o.limits.handshake = o.limits.unauthenticated = 1h;
    return o;
  }
  // An authenticated request that leaves the connection open.
  peer::Response authenticatedRequest(peer::Connection& phone) {
    return phone.request("DELETE", "/v1/transfers/never-seen", auth());
  }
};

TEST_F(ServerTest, AFullShareOfStrangersMakesRoomAtTheBusiestAddress) {
  Stranger b1("127.0.0.3", receiver().port());
  Stranger a1("127.0.0.2", receiver().port()), a2("127.0.0.2", receiver().port());
  Stranger c1("127.0.0.4", receiver().port());

  // The share is full; a phone slow to send its request still gets in, in place of the oldest
  // stranger of the address holding most, not the oldest of all.
  peer::Connection phone = connect();
  std::this_thread::sleep_for(300ms);  // the phone's pace between its handshake and its request
  EXPECT_EQ(authenticatedRequest(phone).status, 204);
  EXPECT_TRUE(a1.closedWithin(10s));
  EXPECT_FALSE(b1.closedWithin(100ms));
  EXPECT_FALSE(a2.closedWithin(100ms));
  EXPECT_FALSE(c1.closedWithin(100ms));
}

TEST_F(ServerTest, AnAddressAtItsLimitMakesRoomFromItsOwn) {
  // Strangers behind the phone's own address hold all it may hold.
  Stranger s1("127.0.0.1", receiver().port()), s2("127.0.0.1", receiver().port());
  peer::Connection phone = connect();
  EXPECT_EQ(authenticatedRequest(phone).status, 204);
  EXPECT_TRUE(s1.closedWithin(10s));
  EXPECT_FALSE(s2.closedWithin(100ms));
}

TEST_F(ServerTest, ConnectionOverTheLimitIsRefusedAndAFreedSlotReused) {
  std::vector<peer::Connection> phones;
  for (int i = 0; i < 6; ++i) {
    phones.push_back(connect());
    ASSERT_EQ(authenticatedRequest(phones.back()).status, 204);
  }
  EXPECT_THROW(connect(), std::runtime_error) << "a seventh connection is refused";
  phones.erase(phones.begin());
  EXPECT_TRUE(test::eventually(
      [&] {
        try {
          peer::Connection next = connect();
          return authenticatedRequest(next).status == 204;
        } catch (const std::runtime_error&) {
          return false;  // the server has not seen the close yet
        }
      },
      10s, 10ms));
}

class PhoneShareTest : public ServerTest {
 protected:
  ReceiverOptions options() const override {
    ReceiverOptions o = ServerTest::options();
    o.limits.maxPerPhone = 3;
    return o;
  }
};

TEST_F(PhoneShareTest, OnePhoneHoldsAtMostItsShareAndAnotherStillGetsIn) {
  std::vector<peer::Connection> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(connect());
    ASSERT_EQ(authenticatedRequest(held.back()).status, 204);
  }
  peer::Connection over = connect();
  const peer::Response refused = authenticatedRequest(over);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, R"({"error":"busy","message":"This phone has too many connections open"})");
  EXPECT_TRUE(over.waitClosedByServer(5s));

  const std::string other = pairPhone("phone-2");
  peer::Connection second = connect();
  EXPECT_EQ(second.request("DELETE", "/v1/transfers/never-seen", auth(other)).status, 204);

  // A connection the phone lets go makes room for its next one.
  held.pop_back();
  EXPECT_TRUE(test::eventually(
      [&] {
        peer::Connection next = connect();
        return authenticatedRequest(next).status == 204;
      },
      10s, 10ms));
}

TEST_F(ServerTest, ExpectContinueIsAnsweredBeforeTheBody) {
  ASSERT_EQ(connect().request("PUT", test::transferTarget("transfer-1"), auth(),
                              test::manifestBody({{"f", "f.bin", "hello"}})).status, 200);
  peer::Headers headers = auth();
  headers.emplace_back("Expect", "100-continue");
  peer::Connection phone = connect();
  phone.beginRequest("PUT", test::uploadTarget("transfer-1", "f", 0), headers, 5);
  EXPECT_EQ(phone.readResponseHead().status, 100) << "the phone is told to go on before it sends";
  phone.writeBody("hello");
  EXPECT_EQ(phone.readResponse().body, R"({"received":5})");
}

TEST_F(ServerTest, EarlyAnswerReachesAClientStillSending) {
  // Refused at once (no such transfer), while a large body is still on its way: the server reads
  // and drops the rest instead of resetting the connection over the answer.
  peer::Connection phone = connect();
  const std::string chunk(64 * 1024, 'x');
  phone.beginRequest("PUT", test::uploadTarget("transfer-9", "f", 0), auth(), 64 * chunk.size());
  for (int i = 0; i < 64; ++i) phone.writeBody(chunk);
  const peer::Response answer = phone.readResponse();
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.json().at("error"), "not_found");
}

TEST_F(ServerTest, BodiesEndWhereTheirLengthSaysWhenRequestsComeTogether) {
  ASSERT_EQ(connect().request("PUT", test::transferTarget("transfer-1"), auth(),
                              test::manifestBody({{"a", "a.txt", "hello"}, {"b", "b.txt", "world!"}})).status, 200);
  const auto request = [&](const std::string& line, const std::string& framing, const std::string& body) {
    return line + " HTTP/1.1\r\nHost: tolka\r\nAuthorization: Bearer " + token() + "\r\n" + framing + "\r\n" + body;
  };
  const std::string completion = R"({"sha256":")" + sha256Hex("hello") + R"("})";
  // Heads and bodies in one write, each request starting where the body before it ends: bodies
  // of known length (read into a buffer of their size, and into a larger one), a chunked body,
  // and a request without one.
  peer::Connection phone = connect();
  phone.writeRaw(request("PUT " + test::uploadTarget("transfer-1", "a", 0), "Content-Length: 5\r\n", "hello") +
                 request("PUT " + test::uploadTarget("transfer-1", "b", 0), "Transfer-Encoding: chunked\r\n",
                         "4\r\nworl\r\n2\r\nd!\r\n0\r\n\r\n") +
                 request("POST " + test::completeTarget("transfer-1", "a"),
                         "Content-Length: " + std::to_string(completion.size()) + "\r\n", completion) +
                 request("GET /v1/info", "", ""));
  EXPECT_EQ(phone.readResponse().body, R"({"received":5})");
  EXPECT_EQ(phone.readResponse().body, R"({"received":6})");
  EXPECT_EQ(phone.readResponse().body, R"({"savedAs":"a.txt"})");
  EXPECT_EQ(phone.readResponse().status, 200);
  EXPECT_EQ(phone.request("POST", test::completeTarget("transfer-1", "b"), auth(),
                          R"({"sha256":")" + sha256Hex("world!") + R"("})").status, 200);
}

TEST_F(ServerTest, BodiesUnderACodingOtherThanChunkedAreRefused) {
  ASSERT_EQ(connect().request("PUT", test::transferTarget("transfer-1"), auth(),
                              test::manifestBody({{"f", "f.bin", "hello"}})).status, 200);
  for (const std::string coding : {"gzip", "chunked, gzip", "gzip, chunked", "identity"}) {
    SCOPED_TRACE(coding);
    peer::Connection phone = connect();
    phone.writeRaw("PUT " + test::uploadTarget("transfer-1", "f", 0) + " HTTP/1.1\r\nHost: tolka\r\nAuthorization: Bearer " +
                   token() + "\r\nTransfer-Encoding: " + coding + "\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
    const peer::Response answer = phone.readResponse();
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, R"({"error":"bad_request","message":"Unsupported transfer coding"})");
    EXPECT_FALSE(answer.keepAlive);
  }
  // Nothing of those bodies was taken for file bytes.
  peer::Connection phone = connect();
  EXPECT_EQ(phone.request("PUT", test::uploadTarget("transfer-1", "f", 0), auth(), "hello").body, R"({"received":5})");
}

// A client reading to the end must be able to tell a whole answer from a cut connection.
TEST_F(ServerTest, ClosingAfterAnAnswerSendsCloseNotify) {
  asio::io_context io;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_verify_mode(asio::ssl::verify_none);
  asio::ssl::stream<asio::ip::tcp::socket> client(io, tls);
  client.next_layer().connect({asio::ip::address_v4::loopback(), receiver().port()});
  client.handshake(asio::ssl::stream_base::client);
  asio::write(client, asio::buffer(std::string("GET /v1/info HTTP/1.1\r\nHost: tolka\r\nConnection: close\r\n\r\n")));
  std::string got;
  boost::system::error_code ended;
  std::array<char, 4096> buffer;
  while (!ended) got.append(buffer.data(), client.read_some(asio::buffer(buffer), ended));
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200")) << got;
  EXPECT_EQ(ended, asio::error::eof) << ended.message();
}

// What a handler lets escape ends its connection, and the log says what and why.
TEST(ServerLogTest, AFailureAHandlerLetsEscapeIsLoggedWithItsCause) {
  const test::CapturedLog log;
  const ReceiverIdentity identity = ReceiverIdentity::generate();
  test::EngineThread engine;
  http::Server server(engine.executor(), std::make_shared<asio::ssl::context>(identity.serverContext()),
                      {asio::ip::address_v4::loopback(), 0},
                      [](http::Request&) -> asio::awaitable<void> {
                        throw std::runtime_error("the handler lost its way");
                        co_return;
                      },
                      http::Limits{});
  server.start();
  engine.start();
  peer::Connection client("127.0.0.1", server.port(), identity.fingerprint, 5s);
  EXPECT_THROW(client.request("GET", "/v1/info"), std::runtime_error) << "no answer comes";
  engine.run(server.close());
  engine.stop();
  EXPECT_NE(log.text().find("serving GET /v1/info: the handler lost its way"), std::string::npos) << log.text();
}

class DeadlineTest : public test::ReceiverFixture {
 protected:
  ReceiverOptions options() const override {
    ReceiverOptions o = ReceiverFixture::options();
    o.limits.unauthenticated = 500ms;
    return o;
  }
};

TEST_F(DeadlineTest, TrickleBeforeAuthenticationDoesNotExtendTheDeadline) {
  peer::Connection stranger = connect();
  stranger.beginRequest("POST", "/v1/pair", {}, 1000);
  // One byte every 100 ms would keep an idle limit at bay forever.
  for (int i = 0; i < 15 && stranger.isOpen(); ++i) {
    try {
      stranger.writeBody("x");
    } catch (const std::runtime_error&) {
      break;
    }
    std::this_thread::sleep_for(100ms);  // the stranger's pace, not a wait for the server
  }
  EXPECT_TRUE(!stranger.isOpen() || stranger.waitClosedByServer(2s));

  // A paired phone's connection is not held to it.
  peer::Connection phone = connect();
  EXPECT_EQ(phone.request("DELETE", "/v1/transfers/never-seen", auth()).status, 204);
  std::this_thread::sleep_for(700ms);  // past the deadline of a stranger
  EXPECT_EQ(phone.request("DELETE", "/v1/transfers/never-seen", auth()).status, 204);
}

TEST_F(DeadlineTest, PageRequestsLeaveTheConnectionAStrangers) {
  peer::Connection browser = connect();
  EXPECT_EQ(browser.request("GET", "/web/").status, 200);
  EXPECT_EQ(browser.request("GET", "/").status, 302);
  EXPECT_TRUE(browser.waitClosedByServer(5s)) << "a page request must not make the connection a phone's";
}

}  // namespace
}  // namespace tolka::core
