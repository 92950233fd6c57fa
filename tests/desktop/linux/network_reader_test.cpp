// The Linux reading step of the network check: firewalld's zones judged as networks and rules, and
// the reading from NetworkManager and firewalld stand-ins on a private bus.
#include "core/files.h"
#include "desktop/network_check.h"
#include "desktop/platform/linux/firewall_zones.h"
#include "desktop/startup.h"
#include "tests/support/environment.h"
#include "tests/support/command_output.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace tolka::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FirewallZone, OpensTcpPort) {
  struct Case {
    const char* name;
    FirewallZone zone;
    bool open;
  };
  for (const Case& c : {
           Case{"nothing listed", {"default", {}, {}}, false},
           Case{"the port", {"default", {{"52530", "tcp"}}, {}}, true},
           Case{"the port over udp", {"default", {{"52530", "udp"}}, {}}, false},
           Case{"a range around it", {"default", {{"52000-53000", "tcp"}}, {}}, true},
           Case{"a range ending at it", {"default", {{"52000-52530", "tcp"}}, {}}, true},
           Case{"a range below it", {"default", {{"52000-52529", "tcp"}}, {}}, false},
           Case{"another port", {"default", {{"5253", "tcp"}, {"525300", "tcp"}}, {}}, false},
           Case{"unreadable entries", {"default", {{"52530x", "tcp"}, {"-", "tcp"}, {"", "tcp"}}, {}}, false},
           Case{"a service covering it", {"default", {}, {{{"22", "tcp"}}, {{"52530", "tcp"}, {"5353", "udp"}}}}, true},
           Case{"services not covering it", {"default", {}, {{{"22", "tcp"}}, {{"52530", "udp"}}}}, false},
           Case{"target ACCEPT", {"ACCEPT", {}, {}}, true},
           Case{"target DROP", {"DROP", {{"22", "tcp"}}, {}}, false},
       }) {
    EXPECT_EQ(opensTcpPort(c.zone, 52530), c.open) << c.name;
  }
}

// The zones through the shared decision step, as the warnings see them.
TEST(FirewallZone, ZonesBecomeTheWarningsOfTheirNetworks) {
  struct Case {
    const char* name;
    std::vector<ZonedNetwork> networks;
    std::set<std::string> openZones;
    std::vector<NetworkProblem> expected;
  };
  const std::string program = "/usr/lib/tolka/tolka_desktop";
  for (const Case& c : {
           Case{"a public zone without the port, home would let it in",
                {{"Cafe", "public"}},
                {"home"},
                {{"Cafe", true, true}}},
           Case{"a public zone without the port, nor home", {{"Cafe", "public"}}, {}, {{"Cafe", true, false}}},
           Case{"a public zone with the port", {{"Cafe", "public"}}, {"public"}, {}},
           Case{"a trusted zone without the port", {{"Home", "home"}}, {}, {{"Home", false, false}}},
           Case{"zones other than the trusted four count as public",
                {{"Lab", "dmz"}, {"Office", "work"}},
                {"work", "home"},
                {{"Lab", true, true}}},
           Case{"every network open", {{"Home", "trusted"}, {"Cafe", "public"}}, {"trusted", "home", "public"}, {}},
       }) {
    const NetworkReading reading =
        readingOfZones(c.networks, [&](const std::string& zone) { return c.openZones.contains(zone); }, program);
    EXPECT_EQ(findNetworkProblems(reading.networks, reading.ruleTexts, reading.firewallOff, program), c.expected)
        << c.name;
  }
}

// NetworkManager and firewalld are system services that need the machine's devices and its
// firewall, so a test cannot run its own. Stand-ins that answer their D-Bus interfaces (python3-
// dbusmock) run on a private bus instead; the machine's system bus is never asked.
class NetworkStandIns {
 public:
  // services: "networkmanager", "firewalld" or both, separated by a comma.
  NetworkStandIns(const fs::path& folder, const std::string& services) : folder_(folder) {
    const std::string command = "exec /usr/bin/python3 " TOLKA_TEST_SOURCE_DIR "/desktop/linux/network_stand_ins.py " + folder.string() +
                                " " + services + " 2>" + (folder / "log").string();
    input_ = ::popen(command.c_str(), "w");
    test::eventually([&] { return !input_ || fs::exists(folder / "ready"); }, 20s, 50ms);
  }
  ~NetworkStandIns() {
    if (input_) ::pclose(input_);  // ends the stand-ins and their bus, and waits for them
  }

  // The reason they are not running, or empty.
  std::string problem() const {
    if (fs::exists(folder_ / "ready")) return {};
    std::error_code ec;
    return fs::exists(folder_ / "log", ec) ? core::readFile(folder_ / "log") : "the stand-ins did not start";
  }
  std::string busAddress() const { return "unix:path=" + (folder_ / "bus").string(); }

  // Calls a method of firewalld's zone interface, as firewall-cmd would.
  std::string firewalld(const std::string& method, const std::string& arguments) const {
    return test::commandOutput("dbus-send --bus=" + busAddress() +
                  " --print-reply --dest=org.fedoraproject.FirewallD1 /org/fedoraproject/FirewallD1 "
                  "org.fedoraproject.FirewallD1.zone." +
                  method + " " + arguments + " 2>&1");
  }

 private:
  fs::path folder_;
  FILE* input_ = nullptr;
};

class LinuxNetworkReader : public ::testing::Test {
 protected:
  void start(const std::string& services) {
    const std::string tools = "/usr/bin/python3 -c 'import dbusmock' 2>&1; for t in dbus-daemon dbus-send; do command -v $t; done";
    if (test::commandOutput(tools + " | wc -l") != "2\n") {
      GTEST_SKIP() << "needs python3-dbusmock, dbus-daemon and dbus-send for the NetworkManager and firewalld stand-ins";
    }
    standIns.emplace(temp.path(), services);
    ASSERT_EQ(standIns->problem(), "");
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", standIns->busAddress());
  }

  static std::vector<NetworkProblem> problems() {
    const NetworkReading reading = readNetworks();
    return findNetworkProblems(reading.networks, reading.ruleTexts, reading.firewallOff, programPath().string());
  }

  test::TempDir temp;
  test::ScopedEnvironment environment;
  std::optional<NetworkStandIns> standIns;
};

// The stand-in NetworkManager has "Cafe Wi-Fi" on wlan0 and "Wired" on eth0 activated, and a
// deactivated "Old VPN"; firewalld's default zone is "public", and "home" opens 52000-53000.
TEST_F(LinuxNetworkReader, WarnsAboutAZoneWithoutThePortUntilItIsOpened) {
  start("networkmanager,firewalld");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_NE(standIns->firewalld("addInterface", "string:trusted string:eth0").find("string \"trusted\""), std::string::npos);

  const NetworkReading reading = readNetworks();
  EXPECT_EQ(reading.networks, (std::vector<ConnectedNetwork>{{"Cafe Wi-Fi", 0}, {"Wired", 1}}));
  EXPECT_EQ(problems(), (std::vector<NetworkProblem>{{"Cafe Wi-Fi", true, true}}));

  ASSERT_NE(standIns->firewalld("addPort", "string:public string:52530 string:tcp int32:0").find("string"), std::string::npos);
  EXPECT_EQ(problems(), std::vector<NetworkProblem>{});
}

TEST_F(LinuxNetworkReader, AServiceCoveringThePortOpensTheZone) {
  start("networkmanager,firewalld");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_NE(standIns->firewalld("addInterface", "string:home string:wlan0").find("string"), std::string::npos);
  EXPECT_EQ(problems(), (std::vector<NetworkProblem>{{"Wired", true, true}})) << "eth0 is in the default zone";
  ASSERT_NE(standIns->firewalld("addService", "string:public string:tolka int32:0").find("string"), std::string::npos);
  EXPECT_EQ(problems(), std::vector<NetworkProblem>{});
}

TEST_F(LinuxNetworkReader, NothingIsReadWithoutBothServices) {
  environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (temp / "no-bus").string());
  EXPECT_TRUE(readNetworks().networks.empty()) << "no bus at all";
  for (const char* services : {"networkmanager", "firewalld"}) {
    SCOPED_TRACE(services);
    standIns.reset();
    fs::remove(temp / "ready");
    start(services);
    if (HasFatalFailure() || IsSkipped()) return;
    const NetworkReading reading = readNetworks();
    EXPECT_TRUE(reading.networks.empty());
    EXPECT_TRUE(reading.ruleTexts.empty());
  }
}

}  // namespace
}  // namespace tolka::desktop
