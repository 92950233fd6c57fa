// Records someone else put in a transfer's folder, a pipe or a link to a record kept elsewhere:
// read back, they are refused as damage, without waiting on the pipe or touching what the link
// points to.
#include "core/files.h"
#include "tests/core/incoming_transfers_fixture.h"
#include "tests/support/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;

enum class Planted { pipe, link };

TEST(IncomingRecordsTest, PlantedAsPipesOrLinksAreRefusedWithoutWaitingOrTouchingTheirTargets) {
  for (const std::string record : {"manifest.json", "completions.log"}) {
    for (const Planted planted : {Planted::pipe, Planted::link}) {
      SCOPED_TRACE(record + (planted == Planted::pipe ? " as a pipe" : " as a link"));
      test::Incoming in;
      in.announce("transfer-2", {test::alpha});
      const fs::path folder = in.partialRoot() / "transfer-2";
      // A record of the same transfer kept elsewhere, one that says the file was saved.
      const fs::path outside = in.parts.dir() / "outside.json";
      writeFileAtomic(outside, record == "manifest.json" ? readFile(folder / record)
                                                         : Transfer::completionLine("a", Transfer::Step::saved, "alpha.txt"));
      test::setModifiedTime(outside, std::chrono::system_clock::now() - std::chrono::hours(48));
      const auto stamp = fs::last_write_time(outside);
      const std::string text = readFile(outside);
      fs::remove(folder / record);
      if (planted == Planted::pipe) {
        ASSERT_EQ(::mkfifo((folder / record).c_str(), 0600), 0);
      } else if (const auto why = test::createSymlink(outside, folder / record)) {
        GTEST_SKIP() << *why;
      }

      // Read back from the folder, as after a restart.
      IncomingTransfers later{in.parts.service(), in.saveDir};
      EXPECT_THROW(in.parts.run(later.announce(in.parts.phone(), "transfer-2", test::manifestOf({test::alpha}))), FormatError);
      EXPECT_EQ(readFile(outside), text);
      EXPECT_EQ(fs::last_write_time(outside), stamp) << "the outside record's time was rewritten";
    }
  }
}

}  // namespace
}  // namespace tolka::core
