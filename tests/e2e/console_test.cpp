// The receiver's own commands (status, the received files, reset) and what it does the first time
// it runs on a real network.
#include "core/files.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/eventually.h"
#include "tools/tolka-receiver/texts.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace tolka::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The receiver's console, typed into with reply().
class Console : public EndToEnd {};

TEST_F(Console, ShowsStatusAndFilesAndResetsOnlyWhenConfirmed) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  // 1536 bytes are 1.5 * 1024, which the file list below shows as "1.5 KB".
  ASSERT_EQ(runSend({"send", makeFile("notes.txt", 1536).string()}).status, 0);
  // The sender can exit before the receiver has printed its line, so the test waits for that line
  // instead of relying on the exit.
  ASSERT_TRUE(receiver().waitForOutputText("finished: 1 file", 10s)) << receiver().output();

  const std::string status = reply("status", "Paired phones:");
  EXPECT_THAT(status, HasSubstr("Status: Ready to receive\n"));
  EXPECT_THAT(status, HasSubstr("Address: 127.0.0.1"));
  EXPECT_THAT(status, HasSubstr("Port: " + std::to_string(receiverPort()) + "\n"));
  EXPECT_THAT(status, HasSubstr("Save folder: " + saveDir().string() + "\n"));

  // The list follows the folder a moment after a file arrives.
  std::string files;
  // Asks up to 50 times with 100 ms between, so about five seconds at most. The awaited text " in
  // " plus the folder ends a list of no files as well, so a list that is still behind comes back
  // and is asked for again.
  for (int attempt = 0; attempt < 50 && files.find("1 file in ") == std::string::npos; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(100ms);
    files = reply("files", " in " + saveDir().string());
  }
  EXPECT_THAT(files, HasSubstr("1.5 KB · notes.txt\n"));
  EXPECT_THAT(files, HasSubstr("1 file in "));
  EXPECT_THAT(reply("files report", " in "), HasSubstr("0 files named like \"report\""));

  EXPECT_THAT(reply("reset", "[y/N]"),
              HasSubstr("Unpair Test laptop, forget every transfer and show a new pairing code?"));
  // Any loss through the declined reset would show in the next reply, where the phone must still
  // be listed.
  reply("n", "Nothing was reset");
  EXPECT_THAT(reply("devices", " · id "), HasSubstr("Test laptop · cli"));
  const fs::path missing = saveDir() / "no such file.txt";
  // The whole reply is compared, so the path must appear unquoted and the message must be a single
  // line. The quotes in the command keep names with spaces together.
  EXPECT_EQ(reply("send \"Test laptop\" \"" + missing.string() + "\"", "nothing was queued"),
            "No file at " + missing.string() + "; nothing was queued\n");
  EXPECT_THAT(reply("send \"Test laptop\" \"" + saveDir().string() + "\"", "nothing was queued"),
              HasSubstr(" is a folder; give the files in it"));
  EXPECT_THAT(receiver().errors(), Not(HasSubstr("filesystem error"))) << "one line of our own, not the library's";

  reply("reset", "[y/N]");
  const std::string reset = reply("y", "type pair for a new one");
  EXPECT_THAT(reset, HasSubstr("Unpaired Test laptop\n"));
  // Cuts the new invitation out of the reply, from its scheme to the end of the line, to compare
  // it with the one the phone paired from.
  const std::size_t start = reset.find("tolka://pair?");
  ASSERT_NE(start, std::string::npos) << reset;
  EXPECT_NE(reset.substr(start, reset.find('\n', start) - start), invitation()) << "a new pairing code";

  // The sender still holds its old pairing, but the receiver has forgotten it. 77 is EX_NOPERM of
  // sysexits.h.
  const Finished refused = runSend({"send", makeFile("late.txt", 10).string()});
  EXPECT_EQ(refused.status, 77);
  EXPECT_THAT(savedFiles(), ::testing::SizeIs(1)) << "the received file stays";
}

TEST_F(Console, ResetStopsARunningUploadAtOnceAndSaysNothingMoreOfIt) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  // At this rate 8 MiB take about 40 seconds, so the reset below surely falls into the middle of
  // the upload.
  auto sender = startSend({"send", makeFile("slow.bin", 8 * 1024 * 1024).string(), "--limit-rate", "200k"});
  // Without this wait the reset could come before any part file exists, and its removal would
  // prove nothing.
  waitUntilHeld(256 * 1024);
  reply("reset", "[y/N]");
  const std::string reset = reply("y", "type pair for a new one");
  EXPECT_THAT(reset, HasSubstr("Unpaired Test laptop\n"));
  // Checked straight after the reply, so the part file has to be gone by the time the new code is
  // shown.
  EXPECT_EQ(heldBytes(), 0u) << "the part file is gone with its transfer";

  // Waiting for the sender to end gives every late line and every further attempt of its own time
  // to show up before the output is read.
  const Finished sent = finish(*sender, 60s);
  EXPECT_NE(sent.status, 0) << "the phone is no longer paired: " << sent.errors;
  const std::string output = receiver().output();
  // The last occurrence marks the code shown after the reset, so progress printed before it does
  // not count.
  const std::string afterCode = output.substr(output.rfind("type pair for a new one"));
  EXPECT_THAT(afterCode, Not(HasSubstr("Receiving"))) << afterCode;
  EXPECT_THAT(afterCode, Not(HasSubstr("Transfer "))) << afterCode;
  // Asked again now that the sender has ended: none of its attempts may have created a new part
  // file.
  EXPECT_EQ(heldBytes(), 0u);
  EXPECT_TRUE(savedFiles().empty());
}

TEST_F(Console, ShowsThePageAddressFirstAndTheTextForTolkaSendUnderItAndLogsNeither) {
  startReceiver();
  const std::string out = withUnixLineEnds(receiver().output());
  const std::string page = "https://127.0.0.1:" + std::to_string(receiverPort()) + "/web/#";
  // The search includes the line break before the address, so `line` is the index of that break
  // and the address starts one further on.
  const std::size_t line = out.find("\n" + page);
  ASSERT_NE(line, std::string::npos) << "the page's address on a line of its own";
  const std::string address = out.substr(line + 1, out.find('\n', line + 1) - line - 1);
  // Compared, not printed: they hold the pairing secret. The page needs neither the address list
  // nor the fingerprint, which the app's text has.
  std::string pageForm = invitation().substr(std::string("tolka://pair?").size());
  // Each pass cuts from the parameter's own & up to the next one: "v=1&h=x&s=2" becomes "v=1&s=2".
  // The search for the end starts at from + 1, or it would find the same & again and erase
  // nothing.
  for (const std::string unread : {"&h=", "&fp="}) {
    const std::size_t from = pageForm.find(unread);
    ASSERT_NE(from, std::string::npos) << unread;
    pageForm.erase(from, pageForm.find('&', from + 1) - from);
  }
  EXPECT_TRUE(address.substr(page.size()) == pageForm) << "one invitation, two forms";
  EXPECT_LT(line, out.find(invitation())) << "the camera's code comes first";
  EXPECT_THAT(out, HasSubstr("The browser will warn that the connection is not private"));

  // tolka-send pins the certificate, so it pairs from the app's text, which has the fingerprint.
  ASSERT_EQ(pair().status, 0);

  const fs::path log = saveDir().parent_path() / "logs" / "tolka.log";
  // The secret can only be looked for in vain once the pairing is in the log; an earlier look
  // would pass without proving anything.
  ASSERT_TRUE(test::eventually([&] { return core::readFile(log).find("POST /v1/pair 200") != std::string::npos; },
                               10s, 20ms))
      << "the pairing was logged";
  // The secret is the last parameter of the address, so everything after "&s=" belongs to it.
  const std::string secret = address.substr(address.rfind("&s=") + 3);
  // An empty text is found in every string, so the searches below would then report a leak that is
  // none.
  ASSERT_FALSE(secret.empty());
  EXPECT_EQ(core::readFile(log).find(secret), std::string::npos) << "the log holds the pairing secret";
  EXPECT_EQ(receiver().errors().find(secret), std::string::npos) << "standard error holds the pairing secret";
}

// Each run in a network namespace of its own, where a stand-in holds the usual port.
TEST(ConsoleOnANetwork, RemembersThePortItFellBackToAndFallsBackToItAgain) {
  // The command is really tried, since even root may be denied a new network namespace, for
  // instance in a container.
  if (::geteuid() != 0 || std::system("unshare --net true 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs root and a private network namespace (unshare --net)";
  }
  const test::TempDir home;
  const std::string holdUsualPort =
      "import os, socket, sys\n"
      "s = socket.socket(); s.bind(('127.0.0.1', 52530)); s.listen(); os.set_inheritable(s.fileno(), True)\n"
      "os.execv(sys.argv[1], sys.argv[1:])\n";
  // For sh -c the first argument after the script is $0, so $0 is the Python text and $1 the
  // receiver. A new network namespace starts with loopback down, hence the ip command. Each step
  // replaces the one before it, so the signals and exit status of the child are the receiver's
  // own.
  const std::vector<std::string> argv{"unshare", "--net", "sh", "-c", "ip link set lo up && exec python3 -c \"$0\" \"$1\"",
                                      holdUsualPort, receiverProgram()};
  const std::map<std::string, std::string> environment{{"TOLKA_HOME", home.path().string()}, {"TOLKA_LOOPBACK", "1"}};
  std::string port;
  // Both runs share one home folder. The first picks a free port and stores it, the second must
  // find it there, and the wording tells the two cases apart.
  for (const std::string said : {" instead, and again whenever it is taken\n", ", as the last time it was taken\n"}) {
    ChildProcess receiver(argv, environment);
    ASSERT_TRUE(receiver.waitForOutputText("type pair for a new one", 20s)) << receiver.errors();
    const std::string out = receiver.output();
    const std::size_t at = out.find("Port 52530 is taken; using port ");
    ASSERT_NE(at, std::string::npos) << receiver.errors();
    // stoi stops at the first character that is not a digit, which drops punctuation after the
    // number: "40123," gives "40123".
    const std::string used = std::to_string(std::stoi(wordAfter(out.substr(at), "using port ")));
    if (port.empty()) port = used;
    EXPECT_EQ(used, port) << "the same port as the last time";
    EXPECT_EQ(out.substr(at, out.find('\n', at) + 1 - at), "Port 52530 is taken; using port " + port + said);
    EXPECT_EQ(core::readFile(home / "port.json"), "{\"fallbackPort\":" + port + "}\n");
    receiver.write("quit\n");
    // The receiver has to be gone before the next round, which starts another one on the same home
    // folder.
    EXPECT_EQ(receiver.waitExit(10s), 0) << receiver.errors();
  }
}

TEST(FirewallNote, NamesThePackagesProfilesForTheUsualPortAndAnyOtherPortByItsNumber) {
  // The first argument is the port in use, the second the usual one. The package's profile covers
  // the usual port only, so its name is given just when both are equal.
  EXPECT_THAT(tools::firewallNote(52530, 52530), HasSubstr("sudo ufw allow Tolka\n"));
  const std::string other = tools::firewallNote(41234, 52530);
  EXPECT_THAT(other, HasSubstr("Phones connect to this computer on port 41234/tcp."));
  EXPECT_THAT(other, HasSubstr("  ufw:       sudo ufw allow 41234/tcp\n"));
  EXPECT_THAT(other, HasSubstr("  firewalld: sudo firewall-cmd --permanent --add-port=41234/tcp && sudo firewall-cmd --reload\n"));
}

TEST(ReceiverCommandLine, HelpDescribesTheCommandsAndOtherArgumentsAreRefused) {
  const std::map<std::string, std::string> environment{{"TOLKA_LOOPBACK", "1"}};
  ChildProcess help({receiverProgram(), "--help"}, environment);
  EXPECT_EQ(help.waitExit(10s), 0);
  EXPECT_TRUE(help.waitForOutputText("usage: tolka-receiver", 10s)) << help.output();
  EXPECT_TRUE(help.waitForOutputText("  reset ", 10s)) << help.output();

  ChildProcess wrong({receiverProgram(), "--port=1"}, environment);
  // The receiver's status for a wrong argument is 2, unlike the 64 of tolka-send.
  EXPECT_EQ(wrong.waitExit(10s), 2) << "a wrong argument must not start a receiver";
  EXPECT_TRUE(wrong.waitForErrorText("unknown argument --port=1", 10s)) << wrong.errors();
}

TEST(ReceiverDataFolder, AFolderThatCannotBeMadeIsNamedWithItsReasonInOneLine) {
  const test::TempDir root;
  // A plain file as the parent makes creating the folder fail with "Not a directory" for every
  // user, root included.
  core::writeFileAtomic(root / "file", "");
  const fs::path folder = root / "file" / "home";
  // The folder is needed with and without a command, so both ways of starting must fail alike.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"status"}}) {
    std::vector<std::string> argv{receiverProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess receiver(argv, {{"TOLKA_HOME", folder.string()}, {"TOLKA_LOOPBACK", "1"}});
    EXPECT_EQ(receiver.waitExit(10s), 1);
    // Compared whole, so no further line or library message may come with it.
    EXPECT_EQ(receiver.errors(), "tolka-receiver: cannot use " + folder.string() + ": Not a directory\n");
  }
}

// Without TOLKA_LOOPBACK the receiver listens on every interface and checks the network, so this
// test runs it in a network namespace of its own whose only interface is loopback.
TEST(ConsoleOnANetwork, ExplainsTheFirewallOnceAndNeverWritesTheStartupEntry) {
  if (::geteuid() != 0 || std::system("unshare --net true 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs root and a private network namespace (unshare --net)";
  }
  const test::TempDir root;
  fs::create_directories(root / "home");
  // With TOLKA_HOME unset the data, the settings and the autostart entry follow these variables,
  // which keeps them all inside the temporary folder.
  const std::map<std::string, std::string> environment{
      {"HOME", (root / "home").string()},
      {"XDG_DATA_HOME", (root / "data").string()},
      {"XDG_CONFIG_HOME", (root / "config").string()},
      // No mDNS daemon: nothing is announced anywhere.
      {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (root / "no-bus").string()}};
  // ChildProcess can add variables but not remove any, so env -u drops the two that the test's own
  // environment might hold.
  const std::vector<std::string> argv{"unshare", "--net",         "sh", "-c",
                                      "ip link set lo up && exec env -u TOLKA_HOME -u TOLKA_LOOPBACK \"$0\"",
                                      receiverProgram()};
  const std::string explanation = "If a firewall runs here";
  // The second run starts with the settings the first one left behind, and these must keep the
  // explanation from being shown again.
  for (const bool firstRun : {true, false}) {
    ChildProcess receiver(argv, environment);
    // This text is the sign that the start has got as far as the pairing code; looking for a
    // missing explanation any earlier would prove little.
    ASSERT_TRUE(receiver.waitForOutputText("type pair for a new one", 20s)) << receiver.output() << receiver.errors();
    if (firstRun) {
      EXPECT_THAT(receiver.output(), HasSubstr(explanation));
      // The port and the commands that open it, by the profiles the package installs.
      EXPECT_THAT(receiver.output(), HasSubstr("Phones connect to this computer on port 52530/tcp."));
      EXPECT_THAT(receiver.output(), HasSubstr("  ufw:       sudo ufw allow Tolka\n"));
      EXPECT_THAT(receiver.output(),
                  HasSubstr("  firewalld: sudo firewall-cmd --permanent --add-service=tolka && sudo firewall-cmd --reload\n"));
    } else {
      EXPECT_THAT(receiver.output(), Not(HasSubstr(explanation)));
    }
    EXPECT_THAT(receiver.output(), HasSubstr("&h=127.0.0.1&")) << "the only address of the namespace";
    receiver.write("quit\n");
    EXPECT_EQ(receiver.waitExit(10s), 0) << receiver.errors();
  }
  // The flag is what carries the answer from one run to the next. The path is XDG_DATA_HOME
  // followed by Tolka/Tolka.
  EXPECT_THAT(core::readFile(root / "data" / "Tolka" / "Tolka" / "settings.json"),
              HasSubstr("\"firewallExplained\": true"));
  EXPECT_FALSE(fs::exists(root / "config" / "autostart" / "tolka.desktop"));
}

}  // namespace
}  // namespace tolka::e2e
