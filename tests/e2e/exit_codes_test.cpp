// What scripts read from tolka-send: one exit code per kind of failure, against a real receiver
// on 127.0.0.1 where the case needs one, and files that cannot be read skipped, not fatal.
#include "core/files.h"
#include "tests/e2e/e2e_fixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace tolka::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class ScriptedSend : public EndToEnd {};

struct ExitCase {
  std::string what;
  std::function<std::vector<std::string>()> prepare;  // the arguments, after any setting up
  int status;
  std::string says;
  bool posixOnly = false;  // Windows has no pipes among files
};

TEST_F(ScriptedSend, EveryKindOfFailureHasItsExitCode) {
  const std::string file = makeFile("one.txt", 100).string();
  boost::json::value token;
  boost::json::value fingerprint;
  const std::vector<ExitCase> cases = {
      {"usage", [&] { return std::vector<std::string>{"send", file, "--bogus"}; }, 64, "Unknown option --bogus"},
      {"nothing paired", [&] { return std::vector<std::string>{"send", file}; }, 77, "Not paired with any computer"},
      {"sent",
       [&] {
         startReceiver();
         EXPECT_EQ(pair().status, 0);
         return std::vector<std::string>{"send", file};
       },
       0, "Sent 1 file"},
      {"a pipe among the files",
       [&] {
         const fs::path folder = makeFile("with-pipe/kept.txt", 10).parent_path();
         EXPECT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
         return std::vector<std::string>{"send", folder.string()};
       },
       66, "Skipped " + (fs::path(file).parent_path() / "with-pipe/pipe").string() + ": a named pipe, not a file", true},
      {"only missing files", [&] { return std::vector<std::string>{"send", "/nonexistent/file.txt"}; }, 66,
       "Skipped /nonexistent/file.txt: No such file or directory"},
      {"no room on the computer",
       [&] {
         // Sparse: 15 TB that take no room here, and more than the computer has.
         const fs::path huge = fs::path(file).parent_path() / "huge.bin";
         std::ofstream(huge).close();
         fs::resize_file(huge, std::uintmax_t{15} << 40);
         return std::vector<std::string>{"send", huge.string()};
       },
       73, "Not enough free space on the computer"},
      {"token no longer accepted",
       [&] {
         token = changePairing("token", "wrong-token-wrong-token-wrong-token-wrong-t");
         return std::vector<std::string>{"send", file};
       },
       77, "no longer accepts this device"},
      {"another certificate at the address",
       [&] {
         changePairing("token", token);
         fingerprint = changePairing("fingerprint", boost::json::string(64, 'a'));
         // The default 120 s of retrying would outlast the run's limit.
         return std::vector<std::string>{"send", file};
       },
       76, "Another computer answers at the address of"},
      {"computer gone",
       [&] {
         changePairing("fingerprint", fingerprint);
         killReceiver();
         pairWithAClosedPort();
         return std::vector<std::string>{"send", file, "--retry-for", "1"};
       },
       69, "Could not reach"},
      {"damaged configuration",
       [&] {
         std::ofstream(configFile(), std::ios::trunc) << "{";
         return std::vector<std::string>{"info"};
       },
       1, "is damaged"},
  };
  for (const ExitCase& c : cases) {
    if (c.posixOnly && sendUnderWine()) continue;
    SCOPED_TRACE(c.what);
    const std::vector<std::string> args = c.prepare();
    const Finished run = runSend(args, 60s);
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_THAT(run.errors, HasSubstr(c.says));
    // Waiting for the right computer would only hide a stale pairing.
    if (c.status == 76) {
      EXPECT_THAT(run.errors, Not(HasSubstr("trying again")));
    }
  }
}

TEST_F(ScriptedSend, AFileThatVanishesMidSendIsSkippedAndSentWhenItIsBack) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  const fs::path first = makeFile("folder/a.bin", 4 * 1024 * 1024);
  const fs::path second = makeFile("folder/b.txt", 1000);
  const std::string content = core::readFile(second);
  const auto modified = fs::last_write_time(second);

  // Limited, the files go one by one and slowly: b.txt is still waiting while a.bin goes.
  auto sender = startSend({"send", first.parent_path().string(), "--limit-rate", "1M"});
  waitUntilHeld(512 * 1024);
  fs::remove(second);
  const Finished skipped = finish(*sender, 60s);
  EXPECT_EQ(skipped.status, 66) << skipped.errors;
  EXPECT_THAT(skipped.errors, HasSubstr("Skipped " + namedBySend(second) + ": No such file or directory"));
  EXPECT_THAT(skipped.errors, HasSubstr("1 file skipped"));
  ASSERT_EQ(savedFiles().size(), 1u);
  EXPECT_EQ(sha256OfFile(savedFiles()[0]), sha256OfFile(first));

  // Back as it was: the same send continues the transfer and sends only what is missing.
  std::ofstream(second, std::ios::binary) << content;
  fs::last_write_time(second, modified);
  const Finished again = runSend({"send", first.parent_path().string()});
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_THAT(again.errors, HasSubstr("Continuing transfer"));
  EXPECT_EQ(digestsOf(savedFiles()), digestsOf({first, second}));
}

TEST_F(ScriptedSend, ASmallFileThatVanishesAmongThoseInFlightIsSkippedAndTheOthersArrive) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  // The large file goes first and alone; the small ones after it, several per connection.
  const fs::path large = makeFile("mixed/a.bin", 96 * 1024 * 1024);
  std::vector<fs::path> small;
  for (int i = 0; i < 60; ++i) small.push_back(makeFile("mixed/b/" + std::to_string(100 + i) + ".txt", 3000));
  const fs::path gone = small[17];

  auto sender = startSend({"send", large.parent_path().string()});
  waitUntilHeld(1024 * 1024);
  fs::remove(gone);
  const Finished run = finish(*sender, 60s);
  EXPECT_EQ(run.status, 66) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("Skipped " + namedBySend(gone) + ": No such file or directory"));
  small.erase(small.begin() + 17);
  small.push_back(large);
  EXPECT_EQ(digestsOf(savedFiles()), digestsOf(small));
}

TEST_F(ScriptedSend, QuietLeavesOnlyWarningsAndVersionPrintsAndEnds) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  const fs::path folder = makeFile("quiet/a.txt", 10).parent_path();
  const fs::path missing = folder.parent_path() / "missing.txt";
  const Finished quiet = runSend({"-q", "send", folder.string(), missing.string()});
  EXPECT_EQ(quiet.status, 66);
  EXPECT_EQ(withUnixLineEnds(quiet.errors),
            "Skipped " + missing.string() + ": No such file or directory\n1 file skipped (see above)\n");
  EXPECT_EQ(quiet.output, "");

  const Finished both = runSend({"send", "-q", "--verbose", folder.string()});
  EXPECT_EQ(both.status, 64);
  EXPECT_THAT(both.errors, HasSubstr("Choose one of --quiet and --verbose"));

  const Finished version = runSend({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.output, ::testing::MatchesRegex("tolka-send [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

}  // namespace
}  // namespace tolka::e2e
