// The advertisement through a real avahi-daemon, kept inside a network namespace of the test's own.
#include "desktop/advertiser.h"

#include "core/files.h"
#include "core/system.h"
#include "tests/desktop/desktop_app_fixture.h"
#include "tests/support/command_output.h"
#include "tests/support/eventually.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace tolka::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// command -v prints one line for each tool it finds, so seven tools give "7" and a missing one
// gives "6". A tool added to the list needs the number raised with it.
bool haveTools() {
  return ::geteuid() == 0 &&
         test::commandOutput(
             "for t in unshare nsenter ip dbus-daemon dbus-send avahi-daemon avahi-browse; do command -v $t; done | wc -l") ==
             "7\n";
}

// avahi-daemon and its bus in a private network namespace; gone when destroyed.
class MdnsSandbox {
 public:
  explicit MdnsSandbox(const fs::path& folder) : folder_(folder) {
    // exec replaces the shell that popen starts, so pclose waits for unshare itself. Error output
    // goes to the log file, from which problem() takes its reason.
    const std::string command = "exec unshare --net --mount --fork " TOLKA_TEST_SOURCE_DIR "/desktop/linux/mdns_sandbox.sh " +
                                folder.string() + " 2>" + (folder / "log").string();
    input_ = ::popen(command.c_str(), "w");
    // Waits up to 20 s for the script's ready file and gives up at once if popen failed. The
    // outcome is not kept, since problem() looks for the file again.
    test::eventually([&] { return !input_ || fs::exists(folder / "ready"); }, 20s, 50ms);
  }
  ~MdnsSandbox() {
    if (input_) ::pclose(input_);  // ends the sandbox and waits for it
  }

  // The reason it is not running, or empty.
  std::string problem() const {
    // The ready file decides, so warnings in the log of a running sandbox do not count as a
    // problem.
    if (fs::exists(folder_ / "ready")) return {};
    std::error_code ec;
    return fs::exists(folder_ / "log", ec) ? core::readFile(folder_ / "log") : "the sandbox did not start";
  }
  std::string busAddress() const { return "unix:path=" + (folder_ / "bus").string(); }

  // What avahi-browse sees of the service type from inside the namespace.
  std::string browse(const std::string& type) const {
    // The ready file also carries the process id through which nsenter finds the namespace.
    std::string pid = core::readFile(folder_ / "ready");
    // A newline left in the id would cut the shell command in two. For "4211\n" the last other
    // character is at 3, so erasing starts at 4.
    pid.erase(pid.find_last_not_of('\n') + 1);
    // Only the network namespace is entered, and the bus is reached through its socket path. The
    // options resolve each service, print it in parsable form and exit once the known entries are
    // listed.
    return test::commandOutput("DBUS_SYSTEM_BUS_ADDRESS=" + busAddress() + " nsenter --target " + pid +
                               " --net avahi-browse -rpt " + type + " 2>&1");
  }

 private:
  fs::path folder_;
  FILE* input_ = nullptr;
};

class RealAvahiTest : public testing::DesktopAppFixture {
 protected:
  void SetUp() override {
    DesktopAppFixture::SetUp();
    if (!haveTools()) GTEST_SKIP() << "needs root, unshare, nsenter, ip, dbus-daemon and avahi-daemon";
    sandbox.emplace(temp.path());
    if (const std::string problem = sandbox->problem(); !problem.empty()) {
      // A log that mentions unshare is taken to mean that this machine refuses the namespace,
      // which skips the test. Any other reason fails it.
      if (problem.find("unshare") != std::string::npos) {
        GTEST_SKIP() << "no private network namespace can be made here: " << problem;
      }
      FAIL() << "the mDNS sandbox did not start: " << problem;
    }
    // Set before the test body loads the app, so that its broadcaster meets the private bus
    // instead of the machine's.
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", sandbox->busAddress());
  }
  void TearDown() override {
    // The app's fixture is torn down while the sandbox's bus still exists, and the sandbox ends
    // after it.
    DesktopAppFixture::TearDown();
    sandbox.reset();
  }

  std::optional<MdnsSandbox> sandbox;
};

TEST_F(RealAvahiTest, ControllerAnnouncesItsIdAndVersionUntilItQuits) {
  auto o = options();
  o.broadcaster = systemBroadcaster();
  load(o);
  app().dispatch(StartIfReady{}).get();
  const auto started = state();
  ASSERT_FALSE(started->advertiseError) << *started->advertiseError;
  ASSERT_TRUE(started->advertising);

  const std::string id = core::ReceiverIdentity::loadOrCreate(home / "identity.json").id;
  const std::string seen = sandbox->browse("_tolka._tcp");
  std::string resolved;
  // Picks the last line starting with "=;", which marks a resolved service, while "+;" lines only
  // report a name. If the final newline is missing, find gives npos, min clamps it to the size,
  // and the loop ends after that line.
  for (std::size_t at = 0; at < seen.size();) {
    const std::size_t end = std::min(seen.find('\n', at), seen.size());
    if (seen.compare(at, 2, "=;") == 0) resolved = seen.substr(at, end - at);
    at = end + 1;
  }
  ASSERT_FALSE(resolved.empty()) << seen;
  EXPECT_NE(resolved.find(";IPv4;" + core::displayName() + ";_tolka._tcp;local;"), std::string::npos) << resolved;
  // The separators on both sides make the whole field match: port 5253 would not be found in
  // ";52530;".
  EXPECT_NE(resolved.find(";" + std::to_string(*started->port) + ";"), std::string::npos) << resolved;
  EXPECT_NE(resolved.find("\"id=" + id + "\""), std::string::npos) << resolved;
  EXPECT_NE(resolved.find("\"v=1\""), std::string::npos) << resolved;

  // Waits for the quit to complete, so the polling below only has to allow for the daemon's own
  // delay.
  app().dispatch(Quit{}).get();
  // The daemon drops the record from its cache a moment after the goodbye.
  const bool withdrawn =
      test::eventually([&] { return sandbox->browse("_tolka._tcp").find("=;") == std::string::npos; }, 5s, 100ms);
  EXPECT_TRUE(withdrawn) << "withdrawn at quit";
}

TEST(AvahiBroadcaster, MissingDaemonIsAnErrorOfPreparing) {
  test::TempDir temp;
  test::ScopedEnvironment environment;
  // Nothing listens at this path, so the result does not depend on a daemon the machine may be
  // running.
  environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (temp / "no-bus").string());
  boost::asio::io_context io;
  auto advertisement = systemBroadcaster()->create(io.get_executor(), tolkaService("Test", 52530, "id"));
  auto preparing = boost::asio::co_spawn(io, advertisement->prepare(), boost::asio::use_future);
  // The coroutine runs on this thread, so the loop must finish before get() is called, which would
  // otherwise block for good. The future carries the exception over to get().
  io.run();
  try {
    preparing.get();
    FAIL() << "prepared without a daemon";
  } catch (const AdvertiseError& e) {
    EXPECT_STREQ(e.what(), "Daemon not running");
  }
}

}  // namespace
}  // namespace tolka::desktop
