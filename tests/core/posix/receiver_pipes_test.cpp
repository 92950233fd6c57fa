// Pipes put where the service keeps its files: a record that is a pipe is neither waited on nor
// read, and a removal is never undone by a record rewrite queued behind work a pipe holds up.
#include "core/digest.h"
#include "core/files.h"
#include "peer/client.h"
#include "tests/support/phone_requests.h"
#include "tests/support/receiver_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A pipe in a file's place. Whoever opens it to read waits there until a writer comes.
class Pipe {
 public:
  explicit Pipe(fs::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo");
  }

  // Plays the writer for whoever waits in open(), and puts an empty file in the pipe's place
  // before they read on, so that they read nothing and later opens do not wait. False when
  // nobody came to read within limit.
  bool letReaderOn(std::chrono::milliseconds limit = 10s) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int fd = -1;
    while ((fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (errno != ENXIO || std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    const fs::path plain = fs::path(path_) += ".plain";
    writeFileAtomic(plain, "");
    fs::rename(plain, path_);
    ::close(fd);
    return true;
  }

 private:
  fs::path path_;
};

class PipesTest : public test::ReceiverFixture {
 protected:
  fs::path root() const { return saveDir() / ".tolka-partial"; }

  peer::Response manifest(const std::string& transferId, const std::vector<test::PhoneFile>& files,
                          const std::string& phoneToken = {}) {
    return connect().request("PUT", test::transferTarget(transferId), auth(phoneToken), test::manifestBody(files));
  }
  // A request sent from this thread, so that it reaches the engine before anything sent after
  // it; its answer's status is awaited on another (0 when the connection was closed instead).
  struct Sent {
    std::unique_ptr<peer::Connection> phone;
    std::future<int> status;
  };
  Sent send(const std::string& method, const std::string& target, const std::string& body = {},
            const std::string& phoneToken = {}) {
    auto phone = std::make_unique<peer::Connection>(connect());
    phone->beginRequest(method, target, auth(phoneToken), body.size());
    phone->writeBody(body);
    auto status = std::async(std::launch::async, [connection = phone.get()] {
      try {
        return connection->readResponse().status;
      } catch (const std::runtime_error&) {
        return 0;
      }
    });
    return {std::move(phone), std::move(status)};
  }
  Sent complete(const std::string& transferId, const std::string& sha, const std::string& phoneToken = {}) {
    return send("POST", test::completeTarget(transferId, "f"), test::completeBody(sha), phoneToken);
  }
};

TEST_F(PipesTest, RemovalWaitsForTheRecordRewriteQueuedBehindBusyHashing) {
  // The removals that share the dropping of a transfer; each answers or returns once it is done.
  enum class Removal { byThePhone, onTheComputer, byUnpairing };
  for (const Removal removal : {Removal::byThePhone, Removal::onTheComputer, Removal::byUnpairing}) {
    const std::string round = std::to_string(static_cast<int>(removal));
    SCOPED_TRACE("removal " + round);
    // The transfer removed is another phone's, so that unpairing leaves the test's phone alone.
    const std::string phone = "phone-5" + round;
    const std::string owner = pairPhone(phone);
    const std::string victim = "victim-" + round;
    // Empty files whose part files are pipes: hashing them at completion holds a pool thread
    // until the test lets it on, as a large file would for a while.
    std::map<char, std::unique_ptr<Pipe>> holds;
    for (const char hold : {'a', 'b', 'c'}) {
      const std::string id = std::string("holding-") + hold + round;
      ASSERT_EQ(manifest(id, {{"f", "f.bin", ""}}).status, 200);
      holds[hold] = std::make_unique<Pipe>(root() / id / "f.part");
    }
    ASSERT_EQ(manifest(victim, {{"f", "victim.bin", "abc"}}, owner).status, 200);
    ASSERT_EQ(connect().request("PUT", test::uploadTarget(victim, "f", 0), auth(owner), "abc").status, 200);

    const std::string empty = sha256Hex("");
    Sent a = complete("holding-a" + round, empty);
    Sent b = complete("holding-b" + round, empty);
    serverCaughtUp();
    // Its move waits for a pool thread; the next hash queued behind it takes the thread after it,
    // so the rewrite of the finished record that follows waits behind both holds.
    Sent finished = complete(victim, sha256Hex("abc"), owner);
    serverCaughtUp();
    Sent c = complete("holding-c" + round, empty);
    serverCaughtUp();
    ASSERT_TRUE(holds['a']->letReaderOn());
    std::future<int> removed;
    if (removal == Removal::byThePhone) {
      Sent deleted = send("DELETE", test::transferTarget(victim), {}, owner);
      removed = std::async(std::launch::async, [deleted = std::move(deleted)]() mutable { return deleted.status.get(); });
    } else {
      removed = std::async(std::launch::async, [this, removal, victim, phone] {
        run(removal == Removal::onTheComputer ? receiver().cancelTransfer(victim) : receiver().unpair(phone));
        return 204;
      });
    }
    serverCaughtUp();
    ASSERT_TRUE(holds['b']->letReaderOn());
    ASSERT_TRUE(holds['c']->letReaderOn());

    EXPECT_EQ(removed.get(), 204);
    const int victimAnswer = finished.status.get();
    // Unpairing ends the phone's requests at once; the others see the file saved.
    EXPECT_EQ(victimAnswer, removal == Removal::byUnpairing ? 0 : 200);
    // The holds end as files changed while they were checked.
    for (Sent* hold : {&a, &b, &c}) EXPECT_EQ(hold->status.get(), 409);
    EXPECT_FALSE(fs::exists(root() / victim)) << "the removed transfer's folder came back";
    if (removal == Removal::byThePhone) {
      EXPECT_EQ(manifest(victim, {{"f", "victim.bin", "xyz"}}, owner).body,
                R"({"files":[{"id":"f","received":0,"done":false}]})");
    }
  }
}

TEST_F(PipesTest, RecordsThatArePipesAreNeitherWaitedOnNorRead) {
  const std::string other = pairPhone("phone-9");
  ASSERT_EQ(manifest("plain-001", {{"f", "f.bin", "abc"}}).status, 200);
  fs::create_directories(root() / "piped-manifest");
  const Pipe manifestPipe(root() / "piped-manifest" / "manifest.json");
  fs::create_directories(root() / "piped-log");
  writeFileAtomic(root() / "piped-log" / "manifest.json",
                  R"({"deviceId":"phone-9","files":[{"id":"f","name":"f.bin","size":3}]})");
  const Pipe logPipe(root() / "piped-log" / "completions.log");

  // Unpairing reads every transfer to find the phone's: no phone has to ask.
  auto unpairing = std::async(std::launch::async, [this] { run(receiver().unpair("phone-9")); });
  if (unpairing.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the receiver waits on a pipe";
    for (int round = 0; round < 3 && unpairing.wait_for(0s) != std::future_status::ready; ++round) {
      logPipe.letReaderOn(2s);
      manifestPipe.letReaderOn(2s);
    }
  }
  unpairing.get();
  for (const std::string id : {"piped-manifest", "piped-log"}) {
    const peer::Response answer = manifest(id, {{"f", "f.bin", "abc"}});
    EXPECT_EQ(answer.status, 400) << id << ": " << answer.body;
  }
  EXPECT_EQ(manifest("plain-001", {{"f", "f.bin", "abc"}}).status, 200);
}

TEST_F(PipesTest, APartFileThatIsAPipeIsNeitherWaitedOnNorWritten) {
  ASSERT_EQ(manifest("piped-part", {{"f", "f.bin", "abc"}}).status, 200);
  const Pipe part(root() / "piped-part" / "f.part");
  auto upload = std::async(std::launch::async, [this] {
    return connect().request("PUT", test::uploadTarget("piped-part", "f", 0), auth(), "abc").status;
  });
  if (upload.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the receiver waits on a pipe";
    part.letReaderOn();
  }
  EXPECT_EQ(upload.get(), 500);
  EXPECT_EQ(manifest("plain-002", {{"f", "f.bin", "abc"}}).status, 200) << "the receiver goes on";
}

}  // namespace
}  // namespace tolka::core
