// Outgoing delivery on its own, without a server: what a download sends when its file changes or
// its transfer is withdrawn while the body streams, and a stop that waits for slow answers.
#include "core/receiver/outgoing_delivery.h"

#include "core/async/signal.h"
#include "core/files.h"
#include "tests/support/service_parts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolka::core {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// What the phone was answered.
class Answer : public PhoneAnswer {
 public:
  std::optional<int> status;
  json::object body;
  std::uint64_t length = 0;  // announced by the head
  std::string bytes;         // streamed after it
  std::function<void()> afterFirstWrite;  // runs once the first bytes went out
  std::shared_ptr<Signal> held;           // a JSON body waits for it, as for a slow phone

  asio::awaitable<void> jsonBody(int answered, const json::object& sent) override {
    if (held) co_await held->wait();
    status = answered;
    body = sent;
  }
  asio::awaitable<void> begin(int answered, std::optional<std::string>, std::uint64_t announced) override {
    status = answered;
    length = announced;
    co_return;
  }
  asio::awaitable<void> write(asio::const_buffer sent) override {
    bytes.append(static_cast<const char*>(sent.data()), sent.size());
    if (afterFirstWrite) std::exchange(afterFirstWrite, {})();
    co_return;
  }
};

struct Outgoing {
  test::ServiceParts parts;
  OutgoingDelivery delivery{parts.service(), parts.dir() / "outbox"};

  // A file of the user's, queued for the phone: the id of its transfer.
  std::string queue(const fs::path& file, const std::string& content) {
    writeFileAtomic(file, content);
    return delivery.sendTo(parts.phone(), {file}).id;
  }
  std::string serve(const std::string& transferId, Answer& answer) {
    try {
      parts.run(delivery.serve(parts.phone(), transferId, "1", std::nullopt, answer));
      return "(none)";
    } catch (...) {
      return test::codeOf(std::current_exception());
    }
  }
};

// Several reads' worth, so that the file can change between them.
std::string large() {
  std::string text(3 * 256 * 1024 + 100, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

TEST(OutgoingDeliveryTest, FileChangedWhileItStreamsSendsOnlyTheQueuedBytes) {
  const std::string original = large();
  // Swapped for another file: the one opened is read to its end (Windows lets nobody replace a
  // file that is open). Cut short: the body ends short of its length, which tells the phone it
  // did not get the file.
#ifdef _WIN32
  const std::vector<bool> cases = {false};
#else
  const std::vector<bool> cases = {true, false};
#endif
  for (const bool swapped : cases) {
    SCOPED_TRACE(swapped ? "swapped" : "cut short");
    Outgoing out;
    const fs::path file = out.parts.dir() / "film.bin";
    const std::string id = out.queue(file, original);
    Answer answer;
    answer.afterFirstWrite = [&] {
      if (swapped) {
        writeFileAtomic(file, std::string(original.size(), 'x'));
      } else {
        fs::resize_file(file, 0);
      }
    };
    const std::string failure = out.serve(id, answer);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.length, original.size());
    if (swapped) {
      EXPECT_EQ(failure, "(none)");
      EXPECT_EQ(answer.bytes, original);
    } else {
      EXPECT_NE(failure.find("got shorter"), std::string::npos) << failure;
      EXPECT_LT(answer.bytes.size(), original.size());
      EXPECT_EQ(answer.bytes, original.substr(0, answer.bytes.size()));
    }
  }
}

TEST(OutgoingDeliveryTest, WithdrawnWhileItStreamsEndsTheBodyShortAndRefusesTheTransfer) {
  const std::string original = large();
  enum class Withdrawn { cancelled, unpaired };
  for (const Withdrawn how : {Withdrawn::cancelled, Withdrawn::unpaired}) {
    SCOPED_TRACE(how == Withdrawn::cancelled ? "cancelled" : "unpaired");
    Outgoing out;
    const std::string id = out.queue(out.parts.dir() / "film.bin", original);
    Answer answer;
    answer.afterFirstWrite = [&] {
      if (how == Withdrawn::cancelled) {
        out.delivery.cancel(id);
      } else {
        out.delivery.forgetDevice(out.parts.phone().id);
      }
    };
    EXPECT_EQ(out.serve(id, answer), "(none)");
    EXPECT_LT(answer.bytes.size(), original.size());
    EXPECT_EQ(answer.bytes, original.substr(0, answer.bytes.size()));

    Answer again;
    EXPECT_EQ(out.serve(id, again), "cancelled");
    EXPECT_FALSE(again.status) << "a withdrawn file was answered";
    EXPECT_THROW(out.delivery.delivered(out.parts.phone(), id, "1"), HttpError);
    EXPECT_TRUE(out.delivery.all().empty());
    EXPECT_TRUE(fs::is_empty(out.parts.dir() / "outbox"));
  }
}

TEST(OutgoingDeliveryTest, StopReturnsOnceTheWokenPollsHaveAnsweredAndLaterPollsDoNotWait) {
  Outgoing out;
  Answer slow;
  slow.held = std::make_shared<Signal>(out.parts.service().executor);
  const auto polling = out.parts.start(out.delivery.offers(out.parts.phone(), 30, slow));
  out.parts.step();
  const auto stopping = out.parts.start(out.delivery.stopWaiting());
  out.parts.step();
  EXPECT_FALSE(stopping->ended) << "stopped while a woken poll was still answering";

  slow.held->set();
  ASSERT_TRUE(out.parts.until([&] { return stopping->ended && polling->ended; }));
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(json::serialize(slow.body), R"({"transfers":[]})");

  Answer late;
  const auto latePoll = out.parts.start(out.delivery.offers(out.parts.phone(), 30, late));
  out.parts.step();
  EXPECT_TRUE(latePoll->ended) << "a poll after the stop waited";
}

}  // namespace
}  // namespace tolka::core
