#pragma once
// A controller with its real service on 127.0.0.1, run on an engine thread of its own, with a
// recording broadcaster and start-up entry, and shortened periods.
#include "desktop/desktop_app.h"
#include "peer/client.h"
#include "tests/support/engine_calls.h"
#include "tests/support/environment.h"
#include "tests/support/phone_requests.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

namespace tolka::desktop::testing {

// Records what it announces; fails at one stage when given a failure text.
class RecordingBroadcaster : public Broadcaster {
 public:
  struct Log {
    std::vector<ServiceDescription> created;
    int started = 0;
    int stopped = 0;
  };
  enum class Stage { prepare, start, stop };

  explicit RecordingBroadcaster(std::optional<std::string> failure = std::nullopt, Stage failAt = Stage::prepare)
      : failure_(std::move(failure)), failAt_(failAt) {}
  std::unique_ptr<Advertisement> create(boost::asio::any_io_executor, ServiceDescription service) override;
  const Log& log() const { return *log_; }

 private:
  std::optional<std::string> failure_;
  Stage failAt_;
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

class RecordingStartup : public StartupEntry {
 public:
  void set(bool enabled) override { calls.push_back(enabled); }
  std::vector<bool> calls;
};

class DesktopAppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loopback-only, TOLKA_HOME in a fresh folder, short periods, recording platform services, and
  // a network reader that counts its runs and reports `networks` against this test program.
  DesktopOptions options();
  void load(DesktopOptions options);
  void load() { load(options()); }
  // Quits and loads a new controller on the same data folder, as the next run of the program.
  void restart();
  // Drops the controller after quit, so that the test can load another one.
  void unload();

  template <class F>
  auto call(F function) {
    return engine_.call(std::move(function));
  }

  DesktopApp& app() { return *app_; }
  std::shared_ptr<const AppState> state() {
    return call([this] { return app_->state(); });
  }
  // Waits until the published state satisfies the condition; false when it never does.
  bool waitFor(const std::function<bool(const AppState&)>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
  int notifications() {
    return call([this] { return notifications_; });
  }
  // The last snapshot the listeners were given.
  std::shared_ptr<const AppState> published() {
    return call([this] { return published_; });
  }
  // Lets everything already posted to the engine run (events included).
  void settle() {
    call([] {});
  }

  // A phone paired before the program starts; its token.
  std::string pairBeforeLoad(const std::string& id, const std::string& name);
  const std::string& token() const { return token_; }
  peer::Connection connect();
  using File = test::PhoneFile;
  peer::Response manifest(const std::string& transferId, const std::vector<File>& files);
  peer::Response upload(const std::string& transferId, const File& file, std::size_t bytes);
  peer::Response complete(const std::string& transferId, const File& file);
  // Sends every file whole and completes it.
  void sendFiles(const std::string& transferId, const std::vector<File>& files);
  // A pairing request with the current invitation, left waiting on a thread of its own.
  std::future<peer::Response> pairInBackground(const std::string& secret);

  test::TempDir temp;
  std::filesystem::path home = temp / "home";
  test::ScopedEnvironment environment;
  std::shared_ptr<RecordingBroadcaster> broadcaster = std::make_shared<RecordingBroadcaster>();
  std::shared_ptr<RecordingStartup> startup = std::make_shared<RecordingStartup>();
  std::atomic<int> networkReads{0};
  std::atomic<bool> failNetworkReads{false};
  std::mutex networksLock;
  NetworkReading networks;  // guarded by networksLock
  std::vector<std::string> localAddresses = {"192.168.1.20"};  // engine thread only once loaded

 private:
  test::EngineThread engine_;
  std::unique_ptr<DesktopApp> app_;
  int notifications_ = 0;
  std::shared_ptr<const AppState> published_;
  std::string token_;
};

}  // namespace tolka::desktop::testing
