/*
 * Drives a live receiver through real client connections and checks what it answers, when it keeps
 * or closes a connection, and which port it listens on. Most tests open a connection with the
 * fixture's connect(), send a request and compare the status, adding a bearer token where the case
 * calls for one. Calls on the receiver itself, such as stop() and cancelTransfer(), go through
 * run(). ReceiverLimitsTest uses the same setup with limits of a few hundred milliseconds, so that
 * a cut-off can be seen within a test.
 */
#include "core/receiver/receiver.h"

#include "peer/client.h"
#include "tests/support/receiver_fixture.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

namespace tolka::core {
namespace {

using test::ReceiverFixture;

class ReceiverTest : public ReceiverFixture {};

TEST_F(ReceiverTest, InformationEndpointAnswersWithoutTokenAndKeepsTheConnection) {
  peer::Connection phone = connect();
  // Both rounds share one connection, so the second answer also proves that the first left it
  // usable.
  for (int i = 0; i < 2; ++i) {
    const peer::Response response = phone.request("GET", "/v1/info");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(response.body, R"({"id":")" + receiver().identity().id + R"(","name":"Test computer","protocol":1})");
    EXPECT_TRUE(response.keepAlive);
  }
  EXPECT_EQ(peer::fingerprintOfDer(phone.serverCertificateDer()), receiver().identity().fingerprint);
}

TEST_F(ReceiverTest, RoutingAndAuthentication) {
  struct Case {
    std::string method, target;
    bool withToken;
    int status;
    std::string error;  // empty for success
  };
  // Authentication is decided before routing: an unknown path gives 401 without a token and 404
  // with one. GET /v1/info alone needs no token. Its path is percent-decoded (%69 is "i") and its
  // query ignored, but a trailing slash or a lower-case method makes it a different endpoint.
  const Case cases[] = {
      {"GET", "/v1/info", false, 200, ""},
      {"GET", "/v1/info", true, 200, ""},
      {"GET", "/v1/%69nfo", false, 200, ""},
      {"GET", "/v1/info?x=1", false, 200, ""},
      {"POST", "/v1/info", false, 401, "unauthorized"},
      {"POST", "/v1/info", true, 404, "not_found"},
      {"POST", "/", false, 401, "unauthorized"},
      {"POST", "/", true, 404, "not_found"},
      {"GET", "/v2/info", false, 401, "unauthorized"},
      {"GET", "/v2/info", true, 404, "not_found"},
      {"GET", "/v1/info/", false, 401, "unauthorized"},
      {"GET", "/v1/info/", true, 404, "not_found"},
      {"get", "/v1/info", false, 401, "unauthorized"},
      {"OPTIONS", "/v1/info", false, 401, "unauthorized"},
      {"OPTIONS", "/v1/info", true, 404, "not_found"},
      {"PATCH", "/v1/transfers/abcdefgh", true, 404, "not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + (c.withToken ? " with token" : " without token"));
    peer::Connection phone = connect();
    const peer::Response response =
        phone.request(c.method, c.target, c.withToken ? peer::bearer(token()) : peer::Headers{});
    EXPECT_EQ(response.status, c.status);
    if (c.error.empty()) {
      EXPECT_TRUE(response.keepAlive);
      EXPECT_TRUE(phone.isOpen());
      continue;
    }
    const auto body = response.json();
    EXPECT_EQ(body.at("error"), c.error.c_str());
    EXPECT_EQ(body.at("message"), c.status == 401 ? "This device is not paired" : "No such endpoint");
    EXPECT_FALSE(response.keepAlive) << "an error response must announce the close";
    // Announcing the close is not enough: the server has to carry it out as well.
    EXPECT_TRUE(phone.waitClosedByServer(std::chrono::seconds(10)));
  }
}

TEST_F(ReceiverTest, HeadIsNeverMethodNotAllowed) {
  for (const bool withToken : {false, true}) {
    peer::Connection phone = connect();
    // Only the head is read, because an answer to HEAD has no body even when its headers give a
    // length; waiting for one could hang.
    phone.beginRequest("HEAD", "/v1/info", withToken ? peer::bearer(token()) : peer::Headers{}, 0);
    const peer::Response response = phone.readResponseHead();
    EXPECT_EQ(response.status, withToken ? 404 : 401);
  }
}

TEST_F(ReceiverTest, BearerHeaderForms) {
  const std::string t = token();
  std::string nearMiss = t;
  // Changing just the last character keeps the length, so only a comparison that reaches the end
  // of the token refuses it.
  nearMiss.back() = nearMiss.back() == 'A' ? 'B' : 'A';
  // Spaces and tabs around the token are skipped, but the scheme must be spelled "Bearer" exactly
  // and be followed by a separator.
  const std::pair<std::string, bool> cases[] = {
      {"Bearer " + t, true},
      {"Bearer    " + t + "   ", true},
      {"Bearer \t" + t, true},
      {"bearer " + t, false},
      {"BEARER " + t, false},
      {"Bearer", false},
      {"Bearer ", false},
      {"Bearer" + t, false},
      {"Bearer " + nearMiss, false},
      {t, false},
  };
  for (const auto& [value, authenticated] : cases) {
    peer::Connection phone = connect();
    // A path that matches nothing tells the two apart: 404 when authenticated, else 401.
    const peer::Response response = phone.request("GET", "/v1/nothing", {{"Authorization", value}});
    EXPECT_EQ(response.status, authenticated ? 404 : 401) << value;
  }
}

TEST_F(ReceiverTest, CancelledTransfersAnswerGoneExceptToDelete) {
  // No manifest ever announced this id; cancelling it is enough to make later requests for it
  // answer 410.
  run(receiver().cancelTransfer("cancelled-1"));
  struct Case {
    std::string method, target;
    bool withToken;
    int status;
  };
  // The cancelled state comes after the token check (401 without one), is tied to this id, and
  // does not reach the outbox path that carries the same id.
  const Case cases[] = {
      {"PUT", "/v1/transfers/cancelled-1/files/a", true, 410},
      {"PUT", "/v1/transfers/cancelled-1", true, 410},
      {"GET", "/v1/transfers/cancelled-1/status", true, 410},
      {"GET", "/v1/transfers/cancelled-1", true, 410},
      {"PUT", "/v1/transfers/cancelled-1/files/a", false, 401},
      {"PUT", "/v1/transfers/other-id-1/files/a", true, 404},
      {"GET", "/v1/outbox/cancelled-1/files/1", true, 404},
  };
  for (const Case& c : cases) {
    peer::Connection phone = connect();
    const auto response = phone.request(c.method, c.target, c.withToken ? peer::bearer(token()) : peer::Headers{});
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.target;
    if (c.status == 410) {
      EXPECT_EQ(response.body, R"({"error":"cancelled","message":"Cancelled on the computer"})");
    }
  }
  peer::Connection phone = connect();
  EXPECT_NE(phone.request("DELETE", "/v1/transfers/cancelled-1", peer::bearer(token())).status, 410);
}

TEST_F(ReceiverTest, PortIsKnownOnlyWhileRunning) {
  run(receiver().stop());
  EXPECT_THROW(receiver().port(), StateError);
  try {
    receiver().port();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Receiver is not running");
  }
  // A receiver that was built but not started has no port either.
  auto fresh = makeReceiver(0);
  EXPECT_THROW(fresh->port(), StateError);
}

TEST_F(ReceiverTest, TakenPreferredPortFallsBackToAFreeOne) {
  boost::asio::io_context io;
  // Port 0 lets the system choose a free port. The acceptor stays open to the end of the test, so
  // that port is still occupied when the second receiver tries it.
  http::tcp::acceptor holder(io, {boost::asio::ip::address_v4::loopback(), 0});
  const std::uint16_t taken = holder.local_endpoint().port();
  auto second = makeReceiver(taken);
  run(second->start());
  EXPECT_NE(second->port(), taken);
  EXPECT_NE(second->port(), 0);
  peer::Connection phone("127.0.0.1", second->port(), second->identity().fingerprint);
  EXPECT_EQ(phone.request("GET", "/v1/info").status, 200);
  run(second->stop());
}

TEST_F(ReceiverTest, StopClosesOpenConnections) {
  peer::Connection phone = connect();
  EXPECT_EQ(phone.request("GET", "/v1/info").status, 200);
  // The phone has its answer and sends nothing more, so stop() must close a connection that is
  // merely idle.
  run(receiver().stop());
  EXPECT_TRUE(phone.waitClosedByServer(std::chrono::seconds(10)));
}

// Shortens the handshake and request head limits and keeps the other fixture options, so that the
// server acts long before the ten-second waits below run out.
class ReceiverLimitsTest : public ReceiverFixture {
 protected:
  ReceiverOptions options() const override {
    ReceiverOptions o = ReceiverFixture::options();
    o.limits.handshake = std::chrono::milliseconds(300);
    o.limits.requestHead = std::chrono::milliseconds(500);
    return o;
  }
};

TEST_F(ReceiverLimitsTest, SilentClientIsCutOff) {
  boost::asio::io_context io;
  http::tcp::socket socket(io);
  socket.connect({boost::asio::ip::address_v4::loopback(), receiver().port()});
  // A bare TCP socket that never begins the handshake, which puts the 300 ms handshake limit to
  // work.
  char byte;
  // Starts as an error other than the expected one, so a read that never finishes within ten
  // seconds fails the check.
  boost::system::error_code result = boost::asio::error::would_block;
  socket.async_read_some(boost::asio::buffer(&byte, 1), [&](auto ec, std::size_t) { result = ec; });
  io.run_for(std::chrono::seconds(10));
  EXPECT_EQ(result, boost::asio::error::eof) << result.message();
}

TEST_F(ReceiverLimitsTest, IdleAndEndlessHeadsAreCutOff) {
  {
    // The handshake is done but no request follows, so here the 500 ms limit on the request head
    // applies.
    peer::Connection idle = connect();
    EXPECT_TRUE(idle.waitClosedByServer(std::chrono::seconds(10)));
  }
  peer::Connection endless = connect();
  // The blank line that ends a head is never sent. Each filler adds 112 bytes, and the head must
  // be cut off however steadily it grows.
  endless.writeRaw("GET /v1/info HTTP/1.1\r\nHost: x\r\n");
  bool cut = false;
  try {
    for (int i = 0; i < 10000 && !cut; ++i) {
      endless.writeRaw("X-Filler: " + std::string(100, 'x') + "\r\n");
      cut = !endless.isOpen();
    }
  } catch (const std::exception&) {
    cut = true;
  }
  EXPECT_TRUE(cut || endless.waitClosedByServer(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace tolka::core
