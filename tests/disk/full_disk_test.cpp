// A save folder on a tmpfs of a few MiB that the tests fill up. The tmpfs is mounted in a mount
// namespace private to this test process (made before any thread starts), so nothing outside
// sees it; where no namespace can be made the tests are skipped with the reason.
#include "core/digest.h"
#include "core/files.h"
#include "core/log.h"

#include "peer/client.h"
#include "tests/support/eventually.h"
#include "tests/support/phone_requests.h"
#include "tests/support/receiver_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;
using test::pattern;

// Large enough for the 1 MiB upload and its record, small enough to be filled in a moment.
constexpr std::size_t diskBytes = 4 * 1024 * 1024;

bool writeText(const char* file, const std::string& text) {
  std::ofstream out(file);
  return static_cast<bool>(out << text);
}

// Set up once per process, while it has a single thread: unshare applies to the calling thread
// and the threads it starts later.
class SmallDisk : public ::testing::Environment {
 public:
  void SetUp() override {
    // The ids are read before unshare, because inside a new user namespace without a mapping
    // getuid and getgid return the overflow id instead of the real one.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
      // Not privileged: a user namespace of our own grants the right to mount.
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        skipReason = std::string("no mount namespace: ") + std::strerror(errno);
        return;
      }
      // Without privileges the kernel accepts a gid_map only after setgroups has been denied, so
      // this write has to come first.
      writeText("/proc/self/setgroups", "deny");
      // Each line holds the id inside, the id outside and a count. "0 1000 1" makes user 1000
      // appear as root in the namespace and maps nobody else.
      if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
          !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
        skipReason = "no identity mapping in the user namespace";
        return;
      }
    }
    // A new mount namespace starts as a copy whose mounts may still be shared with the original.
    // Making them all private first keeps the tmpfs from spreading back.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      skipReason = std::string("mounts cannot be made private: ") + std::strerror(errno);
      return;
    }
    // The path is set before mounting, so TearDown removes the folder even when the mount fails.
    // The random id keeps test processes running side by side apart.
    mountPoint = fs::temp_directory_path() / ("tolka-disk-" + randomId());
    fs::create_directories(mountPoint);
    const std::string options = "size=" + std::to_string(diskBytes);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      skipReason = std::string("no tmpfs: ") + std::strerror(errno);
    }
  }
  void TearDown() override {
    if (!mountPoint.empty()) {
      ::umount(mountPoint.c_str());
      std::error_code ignored;
      // This removes an empty folder only, so nothing inside is deleted if the unmount did not
      // succeed.
      fs::remove(mountPoint, ignored);
    }
  }

  // Empty means that the disk is ready. Every test of the fixture reads it before it touches the
  // mount point.
  static inline std::string skipReason;
  static inline fs::path mountPoint;
};

// Registered while globals are initialised, so SetUp runs before the first test. GoogleTest takes
// ownership of the object and deletes it, so it must not be deleted here.
[[maybe_unused]] const auto* const smallDisk = ::testing::AddGlobalTestEnvironment(new SmallDisk);

class FullDiskTest : public test::ReceiverFixture {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before the receiver fixture is set up. GoogleTest still calls
    // TearDown after a skip, which is why TearDown asks for the same reason and leaves early.
    if (!SmallDisk::skipReason.empty()) GTEST_SKIP() << "No small disk can be made here: " << SmallDisk::skipReason;
    ReceiverFixture::SetUp();
    run(receiver().setSaveDir(disk()));
  }
  void TearDown() override {
    if (!SmallDisk::skipReason.empty()) return;
    // The fixture is torn down before the disk is emptied. All tests share the one tmpfs, so
    // anything left over, the filler above all, would take space from the next test.
    ReceiverFixture::TearDown();
    for (const fs::directory_entry& entry : fs::directory_iterator(disk())) fs::remove_all(entry.path());
  }

  static fs::path disk() { return SmallDisk::mountPoint; }

  // Takes all the disk's space but `leave` bytes (roughly: the tmpfs counts whole pages).
  void fill(std::size_t leave = 0) {
    const int fd = ::open((disk() / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    // Stops at the wanted free space or at the first failed write. As it writes whole blocks, it
    // can end up to one block below `leave`.
    while (fs::space(disk()).available > leave && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (leave == 0) {
      // Single bytes use up whatever a whole block no longer fitted into, until a write fails.
      while (::write(fd, block.data(), 1) > 0) {
      }
    }
    ::close(fd);
  }
  // fill() has closed its descriptor, so removing the name frees the space at once; an open
  // descriptor would keep it in use.
  void unfill() { fs::remove(disk() / "filler"); }

  peer::Response send(const std::string& method, const std::string& target, std::string_view body) {
    return connect().request(method, target, auth(), body);
  }
  // Lists the top level only, hidden names and the filler included, so expected sets have to name
  // those too.
  std::set<std::string> savedNames() {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(disk())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(FullDiskTest, UploadAndCompletionOnAFullDiskLoseNothingAndResume) {
  const std::string content = pattern(1024 * 1024);
  ASSERT_EQ(send("PUT", test::transferTarget("transfer-1"), test::manifestBody({{"f", "f.bin", content}})).status, 200);

  // The upload needs 1 MiB but finds about 256 KiB, so it begins and is cut off on the way.
  fill(256 * 1024);
  const peer::Response cut = send("PUT", test::uploadTarget("transfer-1", "f", 0), content);
  ASSERT_EQ(cut.status, 507) << cut.body;
  EXPECT_EQ(cut.json().at("error"), "insufficient_storage");
  const std::int64_t received = cut.json().at("received").as_int64();
  EXPECT_LT(received, static_cast<std::int64_t>(content.size()));
  unfill();
  // Sending goes on at the offset the refusal reported. Had 262144 bytes been kept, the remaining
  // 786432 would follow; a wrong count would show up in the digest or in the final comparison.
  ASSERT_EQ(send("PUT", test::uploadTarget("transfer-1", "f", received), content.substr(received)).status, 200);

  // Nothing is moved and nothing is said while the record cannot be written.
  fill();
  const peer::Response refused =
      send("POST", test::completeTarget("transfer-1", "f"), test::completeBody(sha256Hex(content)));
  ASSERT_EQ(refused.status, 507) << refused.body;
  EXPECT_EQ(refused.json().at("error"), "insufficient_storage");
  EXPECT_EQ(savedNames(), (std::set<std::string>{".tolka-partial", "filler"}));
  // The part file is still complete, so the completion can be repeated later without sending the
  // content again.
  EXPECT_EQ(fs::file_size(disk() / ".tolka-partial" / "transfer-1" / "f.part"), content.size());
  EXPECT_TRUE(eventsOf<FileSaved>().empty());

  unfill();
  const peer::Response saved =
      send("POST", test::completeTarget("transfer-1", "f"), test::completeBody(sha256Hex(content)));
  EXPECT_EQ(saved.body, R"({"savedAs":"f.bin"})");
  EXPECT_EQ(readFile(disk() / "f.bin"), content);
  // The end of the transfer is polled for, as its event need not be there when the response
  // arrives.
  EXPECT_TRUE(test::eventually([&] { return eventsOf<TransferFinished>().size() == 1; }, std::chrono::seconds(5),
                               std::chrono::milliseconds(5)));
  // The refused attempt must not have announced the file, so two completion requests give one
  // event.
  EXPECT_EQ(eventsOf<FileSaved>().size(), 1u);
  // Sending the same manifest again asks for the state: all 1048576 bytes (1024 * 1024) are held,
  // and the name it was saved under is remembered.
  EXPECT_EQ(send("PUT", test::transferTarget("transfer-1"), test::manifestBody({{"f", "f.bin", content}})).body,
            R"({"files":[{"id":"f","received":1048576,"done":true,"savedAs":"f.bin"}]})");
}

TEST_F(FullDiskTest, NewManifestOnAFullDiskLeavesNoFolderAndSaysSoInWords) {
  const test::TempDir logs;
  configureLogging({.folder = logs.path(), .errorsLevel = std::nullopt});
  fill();
  // The one file is empty, so it is making the transfer itself that fails here and not the upload
  // of any content.
  const peer::Response refused =
      send("PUT", test::transferTarget("transfer-2"), test::manifestBody({{"e", "empty.bin", ""}}));
  EXPECT_EQ(refused.status, 507) << refused.body;
  EXPECT_FALSE(fs::exists(disk() / ".tolka-partial" / "transfer-2"));
  // The log has to be flushed before it is read, or the line might still be waiting to be written.
  flushLogs();
  EXPECT_NE(readFile(logs / "tolka.log").find("The disk of the save folder " + disk().string() + " is full"),
            std::string::npos);
  // Logging leaves the temporary folder here, since that folder is deleted at the end of the test.
  configureLogging({});
  unfill();
  // The refused attempt must not block its id: the same manifest is accepted once there is room.
  EXPECT_EQ(send("PUT", test::transferTarget("transfer-2"), test::manifestBody({{"e", "empty.bin", ""}})).status, 200);
  EXPECT_EQ(send("POST", test::completeTarget("transfer-2", "e"), test::completeBody(sha256Hex(""))).body,
            R"({"savedAs":"empty.bin"})");
}

TEST_F(FullDiskTest, ManifestRecordCountsInTheSpaceCheck) {
  // 2000 empty files need no bytes, but their record needs about 600 KiB, twice while rewritten.
  std::vector<test::PhoneFile> files;
  // Each name has 254 bytes, just within the usual limit of 255. The names alone come to 2000 *
  // 254 = 508000 bytes, nearly all of the 512 KiB left free below.
  for (int i = 0; i < 2000; ++i) files.push_back({"f" + std::to_string(i), std::string(250, 'n') + ".bin", ""});
  fill(512 * 1024);
  const peer::Response refused = send("PUT", test::transferTarget("transfer-3"), test::manifestBody(files));
  EXPECT_EQ(refused.status, 507) << refused.body;
  // The wording tells a refusal by the check up front from a write that failed half way.
  EXPECT_TRUE(std::string(refused.json().at("message").as_string()).starts_with("Not enough free space"));
  EXPECT_FALSE(fs::exists(disk() / ".tolka-partial" / "transfer-3"));
}

}  // namespace
}  // namespace tolka::core
