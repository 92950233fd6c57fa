// A connection cut in the middle of a send: the files on their way over it, and those queued
// behind them, still arrive once and whole.
#include "tests/e2e/e2e_fixture.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <thread>

namespace tolka::e2e {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using ::testing::HasSubstr;

// Passes connections on to the receiver. Once armed, the nth connection after is cut (both
// sides closed) when the phone has sent `after` bytes over it.
class CuttingProxy {
 public:
  explicit CuttingProxy(std::uint16_t receiverPort)
      : receiverPort_(receiverPort), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~CuttingProxy() {
    io_.stop();
    thread_.join();
  }
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  void arm(int nth, std::size_t after) {
    asio::post(io_, [this, nth, after] {
      countdown_ = nth;
      after_ = after;
    });
  }
  bool cut() const { return cut_; }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    Session(tcp::socket phone, std::atomic<bool>& cut) : phone(std::move(phone)), computer(this->phone.get_executor()), cut(cut) {}

    void relay(tcp::socket& from, tcp::socket& to, std::array<char, 16 * 1024>& buffer, bool fromPhone) {
      from.async_read_some(asio::buffer(buffer), [self = shared_from_this(), &from, &to, &buffer, fromPhone](
                                                     boost::system::error_code ec, std::size_t n) {
        if (ec) return self->close();
        if (fromPhone && self->cutAfter && (self->carried += n) >= *self->cutAfter) {
          self->cut = true;
          return self->close();
        }
        asio::async_write(to, asio::buffer(buffer.data(), n), [self, &from, &to, &buffer, fromPhone](
                                                                  boost::system::error_code ec, std::size_t) {
          if (ec) return self->close();
          self->relay(from, to, buffer, fromPhone);
        });
      });
    }
    void close() {
      boost::system::error_code ignored;
      phone.close(ignored);
      computer.close(ignored);
    }

    tcp::socket phone, computer;
    std::atomic<bool>& cut;
    std::array<char, 16 * 1024> up{}, down{};
    std::size_t carried = 0;
    std::optional<std::size_t> cutAfter;
  };

  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket phone) {
      if (ec) return;
      auto session = std::make_shared<Session>(std::move(phone), cut_);
      if (countdown_ > 0 && --countdown_ == 0) session->cutAfter = after_;
      session->computer.connect({asio::ip::make_address("127.0.0.1"), receiverPort_}, ec);
      if (ec) {
        session->close();
      } else {
        session->relay(session->phone, session->computer, session->up, true);
        session->relay(session->computer, session->phone, session->down, false);
      }
      accept();
    });
  }

  std::uint16_t receiverPort_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  int countdown_ = 0;
  std::size_t after_ = 0;
  std::atomic<bool> cut_ = false;
};

// The first connection of a send carries the manifest and then files several at a time; it is
// cut a little after the manifest, with files on their way and more queued behind them.
TEST_F(EndToEnd, FilesOnACutConnectionArriveOnceAndWhole) {
  startReceiver();
  CuttingProxy proxy(receiverPort());
  const std::string port = "&p=" + std::to_string(receiverPort()) + "&";
  std::string invitation = this->invitation();
  invitation.replace(invitation.find(port), port.size(), "&p=" + std::to_string(proxy.port()) + "&");
  ASSERT_EQ(pair("y", invitation).status, 0);

  std::vector<fs::path> sources;
  for (int index = 0; index < 150; ++index) {
    sources.push_back(makeFile("roll/IMG_" + std::to_string(index) + ".jpg", 1000 + 211 * index));
    if (index % 50 == 25) sources.push_back(makeFile("roll/VID_" + std::to_string(index) + ".mp4", 1'500'000 + index));
  }
  proxy.arm(1, 24 * 1024);
  const Finished sent = runSend({"send", (sources[0].parent_path()).string()}, 90s);
  ASSERT_EQ(sent.status, 0) << sent.errors;
  EXPECT_TRUE(proxy.cut());
  EXPECT_THAT(sent.errors, HasSubstr("Lost \""));
  EXPECT_THAT(sent.errors, HasSubstr("Sent 153 files"));
  EXPECT_TRUE(receiver().waitForOutputText("finished: 153 files", 20s)) << receiver().output();
  EXPECT_EQ(digestsOf(savedFiles()), digestsOf(sources));
}

}  // namespace
}  // namespace tolka::e2e
