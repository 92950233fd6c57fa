// One receiver per data folder, and the control socket through which its owner pairs phones
// with it, lists and unpairs them and asks for its state while it runs (as a service would).
#include "core/files.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/eventually.h"

#include <gmock/gmock.h>

#include <thread>
#include <unistd.h>

namespace tolka::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A timeout does not stop the test: it records a failure and hands back what the command printed
// so far, so the caller's own checks still run. The process must outlive this call, since only
// copies of its texts are returned.
Finished finishCommand(ChildProcess& process) {
  const std::optional<int> status = process.waitExit(30s);
  // Its output may hold a pairing code: only its errors are shown.
  if (!status) ADD_FAILURE() << "the command still runs: " << process.errors();
  // -1 lies outside the exit codes 0 to 255, so a command that timed out cannot match an expected
  // status.
  return {status.value_or(-1), process.output(), process.errors()};
}

// --- One receiver per data folder, whichever program starts first.

class SingleReceiver : public EndToEnd {
 protected:
  // Gives a further program the same data folder that startReceiver gives the first one. With
  // another TOLKA_HOME the two would never compete for one lock.
  std::map<std::string, std::string> environment() const {
    return {{"TOLKA_HOME", home().string()}, {"TOLKA_LOOPBACK", "1"}};
  }
  fs::path home() const { return saveDir().parent_path(); }
  // The whole line with its line end, so that EXPECT_EQ also proves nothing else was printed. With
  // pid 812 and "kill 812" it reads "Tolka is already running as tolka-receiver (pid 812); stop it
  // with: kill 812".
  std::string stopLine(const std::string& program, pid_t pid, const std::string& stop) const {
    return "Tolka is already running as " + program + " (pid " + std::to_string(pid) + "); stop it with: " + stop + "\n";
  }
};

TEST_F(SingleReceiver, ASecondReceiverNamesTheServiceAndHowToStopItAndExitsThree) {
  // systemd gives its services an invocation id: the first one runs as the user service.
  startReceiver({{"INVOCATION_ID", "5fd1c3a1e2b04f4e9c0d6d3c8d0a1b2c"}});
  // The second receiver gets no INVOCATION_ID. The advice to use systemctl must therefore come
  // from what the running one noted about itself, not from the newcomer's environment.
  ChildProcess second({receiverProgram()}, environment());
  ASSERT_EQ(second.waitExit(20s), 3);
  EXPECT_EQ(second.errors(),
            "tolka-receiver: " + stopLine("tolka-receiver", receiver().pid(), "systemctl --user stop tolka-receiver"));
  EXPECT_THAT(second.output(), Not(HasSubstr("tolka://pair?"))) << "the second one must not start";

  receiver().write("quit\n");
  // The exit has to be seen before the restart, or the new receiver could still meet the old one's
  // lock. startReceiver then fails the test unless an invitation appears.
  ASSERT_EQ(receiver().waitExit(10s), 0);
  startReceiver();  // the folder is free again
}

TEST_F(SingleReceiver, TheDesktopProgramStartedAfterTheReceiverSaysSoAndExitsThree) {
  // Started without an invocation id, so the advice expected below is a plain kill with the
  // receiver's pid instead of systemctl.
  startReceiver();
  auto variables = environment();
  // Qt's offscreen platform lets the desktop program run on a machine without a display.
  variables["QT_QPA_PLATFORM"] = "offscreen";
  ChildProcess desktop({TOLKA_DESKTOP_BINARY}, variables);
  ASSERT_EQ(desktop.waitExit(20s), 3) << desktop.errors();
  EXPECT_THAT(desktop.errors(),
              HasSubstr(stopLine("tolka-receiver", receiver().pid(), "kill " + std::to_string(receiver().pid()))));
}

TEST_F(SingleReceiver, TheReceiverStartedAfterTheDesktopProgramSaysSoAndExitsThree) {
  auto variables = environment();
  variables["QT_QPA_PLATFORM"] = "offscreen";
  ChildProcess desktop({TOLKA_DESKTOP_BINARY}, variables);
  // The desktop program notes itself in the lock file once it holds the lock.
  ASSERT_TRUE(test::eventually(
      [&] {
        // The file may not exist yet while this polls: the error_code form reports false instead
        // of throwing, and the && keeps readFile away from a missing file.
        std::error_code ec;
        return fs::exists(home() / "tolka.lock", ec) &&
               core::readFile(home() / "tolka.lock").find("\"program\":\"tolka\"") != std::string::npos;
      },
      20s, 20ms))
      << desktop.errors();
  // This local hides the fixture's receiver(). The fixture's own pointer stays null here, so
  // TearDown has no receiver to quit.
  ChildProcess receiver({receiverProgram()}, environment());
  ASSERT_EQ(receiver.waitExit(20s), 3);
  EXPECT_EQ(receiver.errors(), "tolka-receiver: " + stopLine("tolka", desktop.pid(), "“Quit Tolka” in its tray menu"));
}

TEST_F(SingleReceiver, AtSignInTheDesktopProgramLeavesTheWayToAnEnabledReceiverService) {
  // A root of its own and no TOLKA_HOME: the program has to work out its data folder from the HOME
  // and XDG variables, as it does at a real sign-in.
  const test::TempDir root;
  const fs::path wants = root / "config" / "systemd" / "user" / "default.target.wants";
  fs::create_directories(wants);
  // systemd marks a user service as enabled by a link in this folder. A link may point at nothing,
  // so the test also works where the service is not installed.
  fs::create_symlink("/usr/lib/systemd/user/tolka-receiver.service", wants / "tolka-receiver.service");
  ChildProcess desktop({TOLKA_DESKTOP_BINARY, "--hidden"}, {{"HOME", root.path().string()},
                                                           {"XDG_CONFIG_HOME", (root / "config").string()},
                                                           {"XDG_DATA_HOME", (root / "data").string()},
                                                           {"QT_QPA_PLATFORM", "offscreen"}});
  // Leaving the way is a normal end with status 0, unlike the 3 for a folder that is already
  // taken.
  ASSERT_EQ(desktop.waitExit(20s), 0) << desktop.errors();
  EXPECT_THAT(desktop.errors(), HasSubstr("not started at sign-in: tolka-receiver.service receives files"));
  EXPECT_FALSE(fs::exists(root / "data" / "Tolka" / "Tolka" / "tolka.lock")) << "it took no lock";
}

// --- The control socket.

class ControlSocket : public SingleReceiver {
 protected:
  // The order matters: the base makes the folders the receiver needs, then the runtime folder is
  // closed to others, and only then does the receiver start and open its socket below it.
  void SetUp() override {
    SingleReceiver::SetUp();
    fs::permissions(runtime_.path(), fs::perms::owner_all, fs::perm_options::replace);
    startReceiver({{"XDG_RUNTIME_DIR", runtime_.path().string()}});
  }
  // Clients need the same XDG_RUNTIME_DIR as the receiver started in SetUp, because the socket
  // lies in the "tolka" folder below it.
  std::map<std::string, std::string> environment() const {
    auto variables = SingleReceiver::environment();
    variables["XDG_RUNTIME_DIR"] = runtime_.path().string();
    return variables;
  }
  // Returns at once with the command still running, for tests that talk to it. The caller owns the
  // process.
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{receiverProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, environment());
  }
  // The temporary process lives until the end of the full expression, long enough for
  // finishCommand to wait for it and copy its output.
  Finished run(const std::vector<std::string>& args) { return finishCommand(*start(args)); }
  // `tolka-receiver pair` until it shows its code; the code's text for tolka-send.
  std::string codeOf(ChildProcess& client) {
    const std::string marker = "tolka://pair?";
    EXPECT_TRUE(client.waitForOutput(
        [&](const std::string& out) {
          // Output arrives in pieces, so the marker alone is not enough: without the line end
          // after it the code could be cut short.
          const std::size_t at = out.find(marker);
          return at != std::string::npos && out.find('\n', at) != std::string::npos;
        },
        20s))
        << client.errors();
    const std::string out = client.output();
    const std::size_t at = out.find(marker);
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
  }

  // TearDown waits for the receiver to quit before the fixture's members are destroyed, so this
  // folder outlasts a receiver that stops in time.
  test::TempDir runtime_;
};

TEST_F(ControlSocket, PairsAPhoneWithTheRunningReceiverThenListsAndUnpairsIt) {
  auto client = start({"pair"});
  const std::string code = codeOf(*client);
  ASSERT_FALSE(code.empty());
  // EXPECT_TRUE on a comparison instead of EXPECT_NE, whose failure message would print both
  // codes.
  EXPECT_TRUE(code != invitation()) << "a fresh code from the running receiver";
  auto sender = startSend({"pair", code, "--name", "Test laptop"});
  // The question comes up only once the sender has used the code, so the sender has to be running
  // already, and the answer goes to the client, not to the receiver.
  ASSERT_TRUE(client->waitForOutputText("Pair with \"Test laptop\" (cli)? [y/N] ", 20s)) << client->errors();
  client->write("y\n");
  const Finished paired = finishCommand(*client);
  EXPECT_EQ(paired.status, 0) << paired.errors;
  EXPECT_THAT(paired.output, HasSubstr("Paired with Test laptop\n"));
  EXPECT_EQ(finish(*sender, 30s).status, 0);

  // The code went to the client's terminal only: not the receiver's output, not its log.
  const std::string secret = code.substr(code.rfind("&s=") + 3);
  // An empty text is found at position 0 of any other, so the two searches for it below would fail
  // with a misleading message.
  ASSERT_FALSE(secret.empty());
  EXPECT_THAT(receiver().output(), HasSubstr("A pairing code is shown by tolka-receiver pair\n"));
  EXPECT_THAT(receiver().output(), Not(HasSubstr("Pair with"))) << "the question is the client's";
  // find() inside EXPECT_TRUE keeps the secret out of a failure message; a HasSubstr matcher would
  // print it.
  EXPECT_TRUE(receiver().output().find(secret) == std::string::npos) << "the receiver printed the client's code";
  EXPECT_TRUE(core::readFile(home() / "logs" / "tolka.log").find(secret) == std::string::npos) << "the code was logged";

  EXPECT_THAT(run({"devices"}).output, HasSubstr("Test laptop · cli · id "));
  const Finished nobody = run({"unpair", "Nobody"});
  EXPECT_EQ(nobody.status, 1);
  EXPECT_EQ(nobody.errors, "tolka-receiver: No paired phone is called \"Nobody\"\n");
  const Finished unpaired = run({"unpair", "Test laptop"});
  EXPECT_EQ(unpaired.status, 0) << unpaired.errors;
  EXPECT_EQ(unpaired.output, "Unpaired Test laptop\n");
  EXPECT_EQ(run({"devices"}).output, "No paired phones\n");
  const Finished status = run({"status"});
  EXPECT_EQ(status.status, 0);
  EXPECT_THAT(status.output, HasSubstr("Status: Ready to receive\nAddress: 127.0.0.1"));
  EXPECT_THAT(status.output, HasSubstr("Paired phones: 0\n"));
  // Only the receiver was told to unpair. The sender still has its side of the pairing and tries
  // to send, so the failure shows that the receiver no longer accepts it.
  EXPECT_NE(runSend({"send", makeFile("late.txt", 10).string()}).status, 0) << "the phone is no longer paired";
}

TEST_F(ControlSocket, ADeclinedOrAbandonedPairingPairsNothingAndItsCodeStopsWorking) {
  auto client = start({"pair"});
  auto sender = startSend({"pair", codeOf(*client), "--name", "Test laptop"});
  ASSERT_TRUE(client->waitForOutputText("[y/N] ", 20s)) << client->errors();
  client->write("n\n");
  const Finished declined = finishCommand(*client);
  EXPECT_EQ(declined.status, 1);
  EXPECT_THAT(declined.errors, HasSubstr("Pairing declined"));
  EXPECT_NE(finish(*sender, 30s).status, 0);

  // A client that goes away takes its code with it.
  auto gone = start({"pair"});
  const std::string code = codeOf(*gone);
  // SIGKILL cannot be caught, so the client has no chance to cancel its code: the closed socket is
  // all the receiver learns.
  gone->signal(SIGKILL);
  ASSERT_TRUE(gone->waitExit(10s));
  std::this_thread::sleep_for(500ms);  // the receiver hears the socket close
  const Finished late = runSend({"pair", code, "--name", "Test laptop"});
  EXPECT_NE(late.status, 0);
  EXPECT_THAT(late.errors, HasSubstr("expired"));
  EXPECT_EQ(run({"devices"}).output, "No paired phones\n");
}

TEST_F(ControlSocket, AServiceWritingToTheJournalShowsNoCodeAndPointsToPair) {
  // The fixture's receiver holds the data folder's lock and must be gone before the service can
  // start in the same folder.
  receiver().write("quit\n");
  ASSERT_EQ(receiver().waitExit(10s), 0);
  // systemd names the journal's stream by the device and inode of the service's output.
  ChildProcess service({"sh", "-c", "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/$$/fd/1) exec \"$0\"", receiverProgram()},
                       environment());
  // The shell compared its own output's device and inode and then became the receiver through
  // exec, which keeps that output. JOURNAL_STREAM thus matches the receiver's real output, as
  // under systemd; "$0" is the program's path passed after the script.
  ASSERT_TRUE(service.waitForOutputText("To pair a phone, run tolka-receiver pair in a terminal\n", 20s))
      << service.errors();
  auto client = start({"pair"});
  EXPECT_FALSE(codeOf(*client).empty()) << "the code is shown by the client";
  client->signal(SIGTERM);
  client->waitExit(10s);
  // The question mark matters: the hint to run "tolka-receiver pair" is allowed here, and only an
  // invitation has "pair?".
  EXPECT_TRUE(service.output().find("pair?") == std::string::npos) << "an invitation went to the journal";
  service.write("quit\n");
  EXPECT_EQ(service.waitExit(10s), 0);
  startReceiver({{"XDG_RUNTIME_DIR", runtime_.path().string()}});  // for the fixture to stop
}

TEST_F(ControlSocket, NoReceiverRunningExitsFourWithHowToStartOne) {
  receiver().write("quit\n");
  ASSERT_EQ(receiver().waitExit(10s), 0);
  const Finished status = run({"status"});
  EXPECT_EQ(status.status, 4);
  EXPECT_THAT(status.errors, HasSubstr("No receiver runs for this data folder"));
  EXPECT_THAT(status.errors, HasSubstr("systemctl --user start tolka-receiver"));
  // Still no receiver runs, yet the status is 2 and not 4: the missing argument is reported ahead
  // of the missing receiver.
  EXPECT_EQ(run({"unpair"}).status, 2) << "a phone to unpair is needed";
  startReceiver({{"XDG_RUNTIME_DIR", runtime_.path().string()}});  // for the fixture to stop
}

TEST_F(ControlSocket, RefusesAnotherUserEvenWhenTheSocketIsOpenToThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the client as another user (setpriv)";
  // Open the way to the socket for everyone, so that only the receiver's own check stands.
  const fs::path socketFolder = runtime_.path() / "tolka";
  // Others need the execute bit on each folder along the way to pass through it. The mode comes to
  // 0715: all for the owner, execute for the group, read and execute for others.
  for (const fs::path& folder : {runtime_.path(), socketFolder, home().parent_path(), home()}) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec | fs::perms::others_read,
                    fs::perm_options::replace);
  }
  // Connecting to a Unix socket needs write permission on it, so the socket itself is opened too.
  for (const auto& entry : fs::directory_iterator(socketFolder)) fs::permissions(entry.path(), fs::perms::all);
  auto stranger = std::make_unique<ChildProcess>(
      std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", receiverProgram(), "status"},
      environment());
  const Finished refused = finishCommand(*stranger);
  // Status 1 and not 4: the stranger did reach the receiver and was turned away by it, instead of
  // finding none.
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.errors, HasSubstr("This receiver belongs to another user"));
  EXPECT_THAT(refused.output, Not(HasSubstr("Status:")));
  EXPECT_TRUE(receiver().waitForErrorText("refused a control connection from user id 65534", 10s)) << receiver().errors();
  EXPECT_EQ(run({"status"}).status, 0) << "its owner is still answered";
}

}  // namespace
}  // namespace tolka::e2e
