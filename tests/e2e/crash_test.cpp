// The receiver killed at the moments where a crash costs most, then restarted while the same
// tolka-send carries on: every file must arrive once, intact, with nothing left over.
#include "tests/e2e/e2e_fixture.h"

#include "core/files.h"

#include <gmock/gmock.h>

#include <cctype>
#include <csignal>

namespace tolka::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

struct KillPoint {
  // A step and the count at which to die. With one write for each of the five small files, write 6
  // is the big file's first and "part-write:7" falls on its second.
  const char* crashAt;  // the receiver's TOLKA_CRASH_AT
  const char* moment;
};

// The five small files go first, one write each; the big one takes several writes.
const KillPoint killPoints[] = {
    {"part-write:7", "while the big file's part file is written"},
    {"part-flushed:3", "after a part file is flushed, before its completion is recorded"},
    {"recorded:2", "after a completion is recorded, before the file moves"},
    {"renamed:4", "after the file moved, before its record says so"},
    {"folded:1", "after the last completion is folded into the manifest, before its log goes"},
};

// Every kill point becomes a test of its own, with fresh folders.
class CrashTest : public EndToEnd, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(CrashTest, NothingIsLostDuplicatedOrLeftBehind) {
  const KillPoint point = GetParam();
  std::vector<fs::path> sources;
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) {
    // Sizes 4096 to 4100 and different contents, so that a file lost, doubled or saved under
    // another's name shows in the names or digests.
    sources.push_back(makeFile("small-" + std::to_string(i) + ".bin", 4096 + i));
    names.push_back(sources.back().filename().string());
  }
  // 3 * 1048576 + 17 = 3145745 bytes, not a whole number of KiB, so the end of the file is an odd
  // piece.
  sources.push_back(makeFile("big.bin", 3 * 1024 * 1024 + 17));
  names.push_back("big.bin");

  // Only this first receiver gets the crash variable. The restart below passes none, so it does
  // not die at the same step again.
  startReceiver({{"TOLKA_CRASH_AT", point.crashAt}});
  ASSERT_EQ(pair().status, 0);
  // Read now, because the restart replaces the invitation the port is taken from.
  const std::uint16_t oldPort = receiverPort();
  std::vector<std::string> args{"send"};
  for (const fs::path& source : sources) args.push_back(source.string());
  // Keeps the sender trying while no receiver runs; without it the restart could come too late.
  args.insert(args.end(), {"--retry-for", "60"});
  auto sender = startSend(args);

  // 128 + 9 = 137 proves that the receiver died by SIGKILL at the chosen step and did not exit by
  // itself.
  ASSERT_EQ(receiver().waitExit(30s), 128 + SIGKILL) << "never reached: " << point.moment;
  startReceiver();
  // On another port the address from the first pairing is out of date, so tolka-send is paired
  // again with the new invitation.
  if (receiverPort() != oldPort) {
    ASSERT_EQ(pair().status, 0);
  }
  const Finished sent = finish(*sender, 90s);
  ASSERT_EQ(sent.status, 0) << point.moment << ": " << sent.errors;

  std::vector<std::string> savedNames;
  for (const fs::path& file : savedFiles()) savedNames.push_back(file.filename().string());
  // Exactly these names in any order: a second copy under a changed name fails as much as a
  // missing file.
  EXPECT_THAT(savedNames, UnorderedElementsAreArray(names)) << point.moment;
  EXPECT_EQ(digestsOf(savedFiles()), digestsOf(sources)) << point.moment;

  // One transfer folder, its record folded and naming every file as saved.
  const std::vector<fs::path> transfers(fs::directory_iterator(partialDir()), {});
  // Fatal, because the checks below use transfers[0].
  ASSERT_EQ(transfers.size(), 1u);
  std::vector<std::string> leftOver;
  for (const auto& entry : fs::directory_iterator(transfers[0])) {
    if (entry.path().filename() != "manifest.json") leftOver.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(leftOver, IsEmpty()) << point.moment;
  const std::string record = core::readFile(transfers[0] / "manifest.json");
  for (const std::string& name : names) {
    // Matches the record as text, with no space after the colon, so it depends on the manifest
    // being written in that compact form.
    EXPECT_NE(record.find("\"savedAs\":\"" + name + "\""), std::string::npos) << point.moment << ": " << record;
  }
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CrashTest, ::testing::ValuesIn(killPoints),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "part-write:7" becomes "partwrite7".
                           std::string name = info.param.crashAt;
                           std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                           return name;
                         });

}  // namespace
}  // namespace tolka::e2e
