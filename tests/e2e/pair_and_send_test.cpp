// Pairing through the receiver's console, then files of every kind sent and checked byte for byte.
#include "core/json_text.h"
#include "tests/e2e/e2e_fixture.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace tolka::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The test checks a transfer from both ends: tolka-send's own report, the receiver's console, and
// then the bytes on disk. The receiver must be running before pair, which uses its invitation, and
// pairing must succeed before anything can be sent.
TEST_F(EndToEnd, PairsAndSendsFilesThatArriveIntact) {
  startReceiver();
  const Finished paired = pair();
  ASSERT_EQ(paired.status, 0) << paired.errors;
  EXPECT_THAT(paired.output, HasSubstr("Paired with \""));
  EXPECT_TRUE(receiver().waitForOutputText("Paired with Test laptop", 10s));

  // The sources cover the awkward cases: an empty file, a name full of characters that Windows
  // forbids, a nested folder and a size one byte past a whole number of MiB.
  const std::vector<fs::path> sources = {
      makeFile("album/empty.txt", 0),
      makeFile("album/what?:\"report\"*.txt", 1000),
      makeFile("album/nested/deeper/photo.bin", 3 * 1024 * 1024 + 1),
      makeFile("single.bin", 1024 * 1024),
  };
  // The parent of sources[0] is album, so three files go by way of their folder and single.bin by
  // its own path, 4 in all.
  const Finished sent = runSend({"send", sources[0].parent_path().string(), sources[3].string()});
  ASSERT_EQ(sent.status, 0) << sent.errors;
  EXPECT_THAT(sent.errors, HasSubstr("Sent 4 files"));
  EXPECT_TRUE(receiver().waitForOutputText("finished: 4 files", 10s)) << receiver().output();

  EXPECT_EQ(digestsOf(savedFiles()), digestsOf(sources));
  EXPECT_EQ(fs::file_size(saveDir() / "empty.txt"), 0u);
  // The characters ? : " and * are dropped from the saved name, and the file lies directly in
  // saveDir, without the album folder.
  EXPECT_EQ(sha256OfFile(saveDir() / "whatreport.txt"), sha256OfFile(sources[1]));
}

// Files go side by side in runs: small ones over many connections with a few photos among them,
// photos over a few, a large video alone between runs. Every file arrives once, whole, and same
// names still get their own.
TEST_F(EndToEnd, ManySmallFilesSentSideBySideEachArriveOnce) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  constexpr int mebibyte = 1024 * 1024;
  std::vector<fs::path> sources;
  for (int index = 0; index < 120; ++index) {
    const std::string folder = index % 2 == 0 ? "batch/a/" : "batch/b/";
    // Halving the index gives each even and odd neighbour the same name in different folders: 118
    // and 119 both become IMG_59.jpg, with 4866 and 4903 bytes.
    sources.push_back(makeFile(folder + "IMG_" + std::to_string(index / 2) + ".jpg", 500 + 37 * index));
    if (index == 40 || index == 80) {
      sources.push_back(makeFile("batch/a/photo" + std::to_string(index) + ".heic", 2 * mebibyte + index));
    }
  }
  sources.push_back(makeFile("batch/c/large.mov", 17 * mebibyte));
  for (int index = 0; index < 6; ++index) {
    sources.push_back(makeFile("batch/d/PXL_" + std::to_string(index) + ".jpg", 3 * mebibyte / 2 + 1000 * index));
  }
  // The first source is batch/a/IMG_0.jpg, so going up twice gives batch, which holds everything.
  const Finished sent = runSend({"send", sources[0].parent_path().parent_path().string()});
  ASSERT_EQ(sent.status, 0) << sent.errors;
  // 120 small files, 2 photos, 1 video and 6 larger pictures make 129.
  EXPECT_THAT(sent.errors, HasSubstr("Sent 129 files"));
  EXPECT_TRUE(receiver().waitForOutputText("finished: 129 files", 20s)) << receiver().output();

  EXPECT_EQ(digestsOf(savedFiles()), digestsOf(sources));
  EXPECT_TRUE(fs::exists(saveDir() / "IMG_59.jpg"));
  // Both folders held an IMG_59.jpg, so the one that found the name taken got a number instead of
  // overwriting the other.
  EXPECT_TRUE(fs::exists(saveDir() / "IMG_59 (2).jpg"));
}

TEST_F(EndToEnd, KeepsThePairingPrivateAndNeverShowsTheToken) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);

  struct stat file {}, folder {};
  ASSERT_EQ(::stat(configFile().c_str(), &file), 0);
  ASSERT_EQ(::stat(configFile().parent_path().c_str(), &folder), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions: the
  // owner alone may read or write.
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  const boost::json::object config = core::readJsonObject(configFile());
  const std::string token(config.at("pairings").at(0).at("token").as_string());
  // A token cut short or misread would make its absence from the output below prove nothing, so
  // the test stops here.
  ASSERT_EQ(token.size(), 43u);
  const Finished info = runSend({"info"});
  EXPECT_EQ(info.status, 0);
  EXPECT_THAT(info.output, HasSubstr("· reachable"));
  EXPECT_THAT(info.output + info.errors, Not(HasSubstr(token)));
}

TEST_F(EndToEnd, DeclinedPairingLeavesNothingPaired) {
  startReceiver();
  const Finished declined = pair("n");
  EXPECT_EQ(declined.status, 77);
  EXPECT_THAT(declined.errors, HasSubstr("Pairing was declined on the computer"));

  // A second run shows that the refusal left no pairing behind in tolka-send's configuration
  // either.
  const Finished sent = runSend({"send", makeFile("a.txt", 10).string()});
  EXPECT_EQ(sent.status, 77);
  EXPECT_THAT(sent.errors, HasSubstr("Not paired"));
}

TEST_F(EndToEnd, RefusesAnUnpairedDeviceWithAOneLineReason) {
  startReceiver();
  ASSERT_EQ(pair().status, 0);
  receiver().write("unpair Test laptop\n");
  // Without this wait the send could reach the receiver before the console command took effect.
  // tolka-send still holds its pairing, so the refusal has to come from the receiver.
  ASSERT_TRUE(receiver().waitForOutputText("Unpaired Test laptop", 10s));

  const Finished sent = runSend({"send", makeFile("a.txt", 10).string()});
  EXPECT_EQ(sent.status, 77);
  EXPECT_THAT(sent.errors, HasSubstr("no longer accepts this device; pair again"));
}

}  // namespace
}  // namespace tolka::e2e
