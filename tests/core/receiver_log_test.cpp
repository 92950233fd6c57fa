// What the log keeps of transfers: an upload the phone cut off says so with its bytes, and a
// backup of many small files leaves a summary, not a line per file or request.
#include "core/digest.h"
#include "core/files.h"
#include "core/log.h"
#include "core/receiver/receiver.h"

#include "peer/client.h"
#include "tests/support/eventually.h"
#include "tests/support/phone_requests.h"
#include "tests/support/receiver_fixture.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <sstream>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Points the process's logging at a temporary folder for the length of one test, so the tests can
// read back the text that a running receiver wrote.
class TransferLogTest : public test::ReceiverFixture {
 protected:
  // Logging is set up before the base fixture, so anything logged while the fixture comes up
  // already lands in this test's folder.
  void SetUp() override {
    configureLogging({.program = "tolka-receiver", .folder = logs_.path(), .errorsLevel = std::nullopt});
    ReceiverFixture::SetUp();
  }
  // The reverse of SetUp: the base fixture goes down while the log folder is still configured, and
  // only then is logging reset. The folder itself goes later, with the member logs_.
  void TearDown() override {
    ReceiverFixture::TearDown();
    configureLogging({});
  }

  // Flushes before reading, so lines logged but not yet written out are in the result. Every call
  // reads the file afresh from the start.
  std::vector<std::string> logLines() {
    flushLogs();
    std::istringstream text(readFile(logs_.path() / "tolka.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  // Plain substring match over a fresh read of the log, which is what lets the tests poll it until
  // a line turns up.
  std::vector<std::string> linesWith(const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : logLines()) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  test::TempDir logs_;
};

TEST_F(TransferLogTest, AnUploadThePhoneCutsOffIsLoggedAsInterruptedWithItsBytes) {
  const std::string content = test::pattern(300 * 1024);
  const std::string name = "IMG 0001.jpg";
  ASSERT_EQ(connect().request("PUT", test::transferTarget("cutoff-01"), auth(), test::manifestBody({{"f", name, content}})).status, 200);
  {
    peer::Connection phone = connect();
    // Announces the full 307200 bytes as the body's length, though only 102400 are written, so the
    // server is left expecting more when the connection closes.
    phone.beginRequest("PUT", test::uploadTarget("cutoff-01", "f", 0), auth(), content.size());
    phone.writeBody(content.substr(0, 100 * 1024));
    serverCaughtUp();
  }  // Ctrl-C on the phone: the connection closes halfway
  // The server notices the closed connection in its own time, so the line is polled for, up to ten
  // seconds, instead of being read once.
  ASSERT_TRUE(test::eventually([&] { return !linesWith("interrupted").empty(); }, std::chrono::seconds(10), std::chrono::milliseconds(10)));

  const std::vector<std::string> interrupted = linesWith("interrupted");
  ASSERT_EQ(interrupted.size(), 1u);
  EXPECT_THAT(interrupted[0], HasSubstr(" tolka-receiver[" + std::to_string(::getpid()) + "] info  transfers   upload of "
                                        "\"IMG 0001.jpg\" "
                                        "(file 1 of cutoff-01) from \"Test phone\" interrupted: 102400 of 307200 bytes here"));
  EXPECT_THAT(linesWith("files of cutoff-01"), ::testing::ElementsAre(HasSubstr("files of cutoff-01: \"IMG 0001.jpg\" 307200")));
  // Each also passes on an empty list: the cut request may have no line at all, but a line with
  // status 200 fails.
  EXPECT_THAT(linesWith("/v1/transfers/cutoff-01/files/"), ::testing::Each(Not(HasSubstr(" 200 "))))
      << "no \"200\" for the cut upload";
}

TEST_F(TransferLogTest, ABackupOfSmallFilesLeavesASummaryNotALinePerFile) {
  // Chosen to pass two marks of 1000 saved files and end between marks, so both the running lines
  // and the final summary are seen.
  constexpr int files = 2100;
  std::vector<test::PhoneFile> announced;
  for (int i = 0; i < files; ++i) {
    // Counting from 100000 keeps all names equally long, from IMG_2024100000.jpg to
    // IMG_2024102099.jpg.
    announced.push_back({std::to_string(i), "IMG_2024" + std::to_string(100000 + i) + ".jpg", "photo " + std::to_string(i)});
  }
  peer::Connection phone = connect();
  ASSERT_EQ(phone.request("PUT", test::transferTarget("backup-1"), auth(), test::manifestBody(announced)).status, 200);
  for (const test::PhoneFile& file : announced) {
    ASSERT_EQ(phone.request("PUT", test::uploadTarget("backup-1", file.id, 0), auth(), file.content).status, 200);
    ASSERT_EQ(phone.request("POST", test::completeTarget("backup-1", file.id), auth(),
                            test::completeBody(sha256Hex(file.content))).status, 200);
  }
  ASSERT_TRUE(test::eventually([&] { return !linesWith("finished backup-1").empty(); }, std::chrono::seconds(10), std::chrono::milliseconds(10)));

  EXPECT_THAT(linesWith("announced backup-1"), ::testing::ElementsAre(HasSubstr("2100 file(s), ")));
  // Every name and size is there to answer "did my photo arrive", a few dozen to a line.
  std::string names;
  // The names are spread over several lines, so those are joined before each quoted name and its
  // size is looked up.
  for (const std::string& line : linesWith("files of backup-1")) names += line;
  for (const test::PhoneFile& file : announced) {
    ASSERT_THAT(names, HasSubstr("\"" + file.name + "\" " + std::to_string(file.content.size()))) << file.name;
  }
  // Exactly two lines, at 1000 and 2000. The last 100 files show up only in the finishing line
  // below.
  EXPECT_THAT(linesWith("saving backup-1"), ::testing::ElementsAre(HasSubstr(": 1000 file(s) saved, "),
                                                                   HasSubstr(": 2000 file(s) saved, ")));
  EXPECT_THAT(linesWith("finished backup-1"), ::testing::ElementsAre(HasSubstr(": 2100 file(s), 2100 file(s) saved")));
  EXPECT_THAT(linesWith("/files/"), ::testing::IsEmpty()) << "uploads and completions that worked";
  EXPECT_THAT(linesWith("saved \""), ::testing::IsEmpty()) << "a line per small file";

  std::size_t bytes = 0;
  // The added 1 stands for the newline that getline removed.
  for (const std::string& line : logLines()) bytes += line.size() + 1;
  RecordProperty("log_lines", static_cast<int>(logLines().size()));
  RecordProperty("log_bytes", static_cast<int>(bytes));
}

}  // namespace
}  // namespace tolka::core
