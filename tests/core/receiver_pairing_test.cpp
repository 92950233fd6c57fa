/*
 * Plays the part of a phone that pairs with a running receiver, and checks when a pairing code
 * works, when it ends and what the phone is told. The computer's side creates an invitation, the
 * phone posts its secret to /v1/pair, and the request stays open until the user's answer comes or
 * the time for it runs out. Tests that reach that question therefore pair on a second thread, wait
 * until the receiver has asked, answer, and only then collect the response. The derived fixtures
 * shorten the time limits or move the receiver's clock.
 */
#include "core/receiver/receiver.h"

#include "peer/client.h"
#include "tests/support/phone_requests.h"
#include "tests/support/receiver_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace tolka::core {
namespace {

// The same text covers a code that was used, declined, cancelled, timed out or ended by wrong
// guesses, and the case where no invitation exists.
constexpr const char* expiredMessage = "This pairing code has expired. Show a new one on the computer.";

class PairingTest : public test::ReceiverFixture {
 protected:
  std::string invite() {
    return call([this] { return receiver().createInvite({"127.0.0.1"}).secret; });
  }

  // The name hides test::pairBody inside the class, so the call needs its qualifier; without it
  // the function would call itself.
  static std::string pairBody(const std::string& secret, const std::string& deviceName = "Ann's phone") {
    return test::pairBody(secret, deviceName);
  }

  // Sends no token, since the phone has none yet. With the right secret this blocks until the
  // user's answer, so such calls mostly go through pairInBackground.
  peer::Response pair(const std::string& body) { return connect().request("POST", "/v1/pair", {}, body); }

  // A pairing request left waiting for the user's answer on its own thread.
  std::future<peer::Response> pairInBackground(const std::string& secret) {
    // The secret is copied into the thread. The future's destructor waits for the request, so a
    // test that returns early without answering is held up until the request ends.
    return std::async(std::launch::async, [this, secret] { return pair(pairBody(secret)); });
  }

  static void expectError(const peer::Response& response, int status, const std::string& error,
                          const std::string& message) {
    EXPECT_EQ(response.status, status);
    const auto body = response.json();
    EXPECT_EQ(body.at("error"), error.c_str());
    EXPECT_EQ(body.at("message"), message.c_str());
  }
};

TEST_F(PairingTest, ApprovedPhoneGetsATokenThatWorksAndTheCodeIsUsedUp) {
  const PairingInvite invite = call([this] { return receiver().createInvite({"192.168.1.2"}); });
  EXPECT_EQ(invite.port, receiver().port());
  EXPECT_EQ(invite.fingerprint, receiver().identity().fingerprint);
  EXPECT_EQ(invite.id, receiver().identity().id);
  EXPECT_EQ(invite.secret.size(), 22u);

  auto pending = pairInBackground(invite.secret);
  waitUntilAsked(1);
  EXPECT_EQ(askedToApprove()[0].name, "Ann's phone");
  answerPairing(true);
  const peer::Response response = pending.get();
  ASSERT_EQ(response.status, 200) << response.body;
  const auto body = response.json();
  const std::string token(body.at("token").as_string());
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(json::serialize(body.at("receiver")),
            R"({"id":")" + receiver().identity().id + R"(","name":"Test computer"})");
  // The token has to be the first key of the body, not just present in it.
  EXPECT_EQ(response.body.find("{\"token\""), 0u);

  // A 404 for an unknown path shows that the token was accepted: after unpairing, the same request
  // gets 401.
  EXPECT_EQ(connect().request("GET", "/v1/nothing", peer::bearer(token)).status, 404);
  const auto raised = events();
  ASSERT_EQ(raised.size(), 1u);
  // The fixture's own phone is phone-1, so the new one becomes phone-2. std::get throws if the
  // event is of another kind.
  EXPECT_EQ(std::get<DevicePaired>(raised[0]).device.id, "phone-2");

  expectError(pair(pairBody(invite.secret)), 403, "bad_secret", expiredMessage);

  run(receiver().unpair("phone-2"));
  EXPECT_EQ(connect().request("GET", "/v1/nothing", peer::bearer(token)).status, 401);
}

TEST_F(PairingTest, FiveWrongSecretsEndTheInvitation) {
  const std::string secret = invite();
  // Four wrong guesses leave the invitation open, so the right secret still gets as far as asking
  // the user.
  for (int i = 0; i < 4; ++i) expectError(pair(pairBody("wrong")), 403, "bad_secret", "Wrong pairing code");
  auto pending = pairInBackground(secret);  // still usable after four
  waitUntilAsked(1);
  answerPairing(false);
  expectError(pending.get(), 403, "declined", "Pairing was declined on the computer");

  const std::string second = invite();
  // The fifth wrong guess still gets the ordinary answer. That the invitation has ended shows only
  // at the next request, which fails even with the right secret.
  for (int i = 0; i < 5; ++i) expectError(pair(pairBody("wrong")), 403, "bad_secret", "Wrong pairing code");
  expectError(pair(pairBody(second)), 403, "bad_secret", expiredMessage);
}

TEST_F(PairingTest, SecondPhoneIsBusyWhileTheFirstWaits) {
  const std::string secret = invite();
  auto first = pairInBackground(secret);
  waitUntilAsked(1);
  // The busy check comes before the secret is looked at: a wrong one gets 409 here and not 403.
  expectError(pair(pairBody("anything")), 409, "busy", "Another device is waiting for confirmation");
  expectError(pair(pairBody(secret)), 409, "busy", "Another device is waiting for confirmation");
  answerPairing(false);
  expectError(first.get(), 403, "declined", "Pairing was declined on the computer");
  // A declined request uses up the code just as an approved one does.
  expectError(pair(pairBody(secret)), 403, "bad_secret", expiredMessage);
}

TEST_F(PairingTest, OnlyTheNewestInvitationWorksAndCancelEndsIt) {
  const std::string first = invite();
  const std::string second = invite();
  // The first code is treated as a wrong guess against the second invitation, not as an expired
  // one.
  expectError(pair(pairBody(first)), 403, "bad_secret", "Wrong pairing code");
  call([this] { receiver().cancelInvite(); });
  expectError(pair(pairBody(second)), 403, "bad_secret", expiredMessage);
  EXPECT_TRUE(askedToApprove().empty());
}

TEST_F(PairingTest, BadRequestsDoNotCountAsWrongSecrets) {
  const std::string secret = invite();
  // Five tries with a wrong secret would end the invitation if they counted. The name, a control
  // character between spaces, is refused first.
  for (int i = 0; i < 5; ++i) {
    expectError(pair(pairBody("wrong", " \x01 ")), 400, "bad_request", "bad device name");
  }
  // Besides bodies of the wrong shape, this has a byte that is not valid UTF-8 and a number,
  // 1e400, too large for a double. Both count as not being JSON, though the number is in a field
  // that nobody asks for.
  const std::pair<std::string, std::string> bodies[] = {
      {"[]", "Body must be a JSON object"},
      {"null", "Body must be a JSON object"},
      {"{\"secret\":\"\xff\"}", "Body must be a JSON object"},
      {"", "Body must be a JSON object"},
      {R"({"secret":"x","n":[1e400]})", "Body must be a JSON object"},
      {R"({"device":{}})", "\"secret\" is missing or has the wrong type"},
      {R"({"secret":"x","device":[]})", "\"device\" is missing or has the wrong type"},
  };
  for (const auto& [body, message] : bodies) expectError(pair(body), 400, "bad_request", message);
  // The original code still reaches the user after twelve refused requests.
  auto pending = pairInBackground(secret);
  waitUntilAsked(1);
  answerPairing(true);
  EXPECT_EQ(pending.get().status, 200);
}

TEST_F(PairingTest, BodyLimitBeforeAuthenticationIsSixteenKibibytes) {
  const std::string body = pairBody("wrong");
  const std::size_t limit = 16 * 1024;
  // Spaces after a JSON value are legal, so the body grows to exactly 16384 bytes and still
  // parses. One more space is then refused for its size alone.
  const std::string exact = body + std::string(limit - body.size(), ' ');
  ASSERT_EQ(exact.size(), limit);
  // Parsed: without an invitation the answer is about the code, not the body.
  expectError(pair(exact), 403, "bad_secret", expiredMessage);
  expectError(pair(exact + " "), 400, "bad_request", "Body too large");
}

TEST_F(PairingTest, ClientStillSendingAfterAnEarlyRefusalReadsTheAnswer) {
  peer::Connection phone = connect();
  const std::uint64_t size = 16 * 1024 * 1024;
  phone.beginRequest("POST", "/v1/pair", {}, size);
  const std::string chunk(64 * 1024, ' ');
  // Writes all 16 MiB, 256 chunks of 64 KiB, before reading anything. The server refuses early but
  // has to go on taking the bytes, or these writes could fail and the answer be lost.
  for (std::uint64_t sent = 0; sent < size; sent += chunk.size()) phone.writeBody(chunk);
  const peer::Response response = phone.readResponse();
  expectError(response, 400, "bad_request", "Body too large");
  EXPECT_FALSE(response.keepAlive);
}

TEST_F(PairingTest, InvitationRequiresTheRunningService) {
  run(receiver().stop());
  EXPECT_THROW(call([this] { return receiver().createInvite({}); }), StateError);
}

class PairingLimitsTest : public PairingTest {
 protected:
  ReceiverOptions options() const override {
    ReceiverOptions o = PairingTest::options();
    o.inviteLifetime = std::chrono::milliseconds(200);
    o.approvalLimit = std::chrono::milliseconds(200);
    // The clock copies the shared pointer, so the offset stays alive for as long as the receiver
    // holds the clock, even past the fixture.
    o.clock = [later = later_] { return std::chrono::steady_clock::now() + std::chrono::nanoseconds(later->load()); };
    return o;
  }
  // Moves the receiver's clock on.
  void passes(std::chrono::nanoseconds time) { *later_ += time.count(); }

 private:
  // Nanoseconds added to the real time. Atomic because the test moves it on while the receiver may
  // be reading it from another thread.
  std::shared_ptr<std::atomic<std::int64_t>> later_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

TEST_F(PairingLimitsTest, UnansweredApprovalIsARefusal) {
  const std::string secret = invite();
  // Nobody answers, so this call returns only when the approval limit of 200 ms has run out, with
  // the same answer as a refusal.
  expectError(pair(pairBody(secret)), 403, "declined", "Pairing was declined on the computer");
  EXPECT_EQ(askedToApprove().size(), 1u);
  // The request is no longer pending: a new code works again.
  const std::string next = invite();
  auto pending = pairInBackground(next);
  // The count runs from the start of the test, and the unanswered question above was the first.
  waitUntilAsked(2);
  answerPairing(true);
  EXPECT_EQ(pending.get().status, 200);
}

TEST_F(PairingLimitsTest, OldInvitationExpires) {
  const std::string secret = invite();
  // One millisecond past the lifetime of 200 ms, reached by moving the clock and not by sleeping.
  passes(std::chrono::milliseconds(201));
  expectError(pair(pairBody(secret)), 403, "bad_secret", expiredMessage);
}

// A browser pairs on the connection that loaded the page, still a stranger's, and the user may
// take longer to answer than strangers are given.
class PairingPastTheStrangersDeadlineTest : public PairingTest {
 protected:
  // Short enough to pass during the test, and also the unit for how long the test waits for a
  // stranger to be cut off.
  static constexpr auto deadline = std::chrono::milliseconds(300);
  ReceiverOptions options() const override {
    ReceiverOptions o = PairingTest::options();
    o.limits.unauthenticated = deadline;
    return o;
  }
};

TEST_F(PairingPastTheStrangersDeadlineTest, LateApprovalStillReachesThePhone) {
  const std::string secret = invite();
  auto pending = std::async(std::launch::async, [this, secret] {
    // Both requests go over this one connection, so its time as a stranger starts before the
    // pairing request is sent.
    peer::Connection browser = connect();
    EXPECT_EQ(browser.request("GET", "/web/").status, 200);
    return browser.request("POST", "/v1/pair", {}, pairBody(secret));
  });
  waitUntilAsked(1);
  // The user reads the question until a bare connection made after the browser's has been cut
  // as a stranger's: the browser's deadline has passed by then too.
  peer::Connection later = connect();
  // Waits at most 3 seconds for a cut expected after about 300 ms, which leaves room for a slow
  // machine.
  ASSERT_TRUE(later.waitClosedByServer(10 * deadline));
  answerPairing(true);
  const peer::Response response = pending.get();
  ASSERT_EQ(response.status, 200) << response.body;
  const std::string token(response.json().at("token").as_string());
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(connect().request("GET", "/v1/nothing", peer::bearer(token)).status, 404);
}

}  // namespace
}  // namespace tolka::core
