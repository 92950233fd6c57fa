// Under systemd, standard error is the journal: each line carries its priority for it, and info
// lines go there too.
#include "core/log.h"
#include "tests/support/environment.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tolka::core {
namespace {

TEST(JournalTest, StandardErrorThatIsTheJournalGetsPrioritiesFromInfoUp) {
  ::testing::internal::CaptureStderr();
  struct stat errors {};
  ASSERT_EQ(::fstat(STDERR_FILENO, &errors), 0);
  test::ScopedEnvironment environment;
  environment.set("JOURNAL_STREAM", std::to_string(errors.st_dev) + ":" + std::to_string(errors.st_ino));
  configureLogging({.program = "tolka-receiver", .folder = std::nullopt, .errorsLevel = spdlog::level::warn});
  logger(LogArea::pairing).info("paired \"Ann's phone\"");
  logger(LogArea::service).warn("slow disk");
  logger(LogArea::transfers).error("no room");
  logger(LogArea::service).debug("details nobody asked for");
  flushLogs();
  configureLogging({});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "<6>pairing     paired \"Ann's phone\"\n<4>service     slow disk\n<3>transfers   no room\n");
}

TEST(JournalTest, AnotherStreamKeepsTheTerminalsLinesAndLevel) {
  ::testing::internal::CaptureStderr();
  test::ScopedEnvironment environment;
  // Inherited from a service that started this one with its output elsewhere.
  environment.set("JOURNAL_STREAM", "1:2");
  configureLogging({.program = "tolka-receiver", .folder = std::nullopt, .errorsLevel = spdlog::level::warn});
  logger(LogArea::pairing).info("paired");
  logger(LogArea::service).warn("slow disk");
  flushLogs();
  configureLogging({});
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::MatchesRegex("[-0-9]+ [:.0-9]+ tolka-receiver\\[[0-9]+\\] warning service     slow disk\n"));
}

}  // namespace
}  // namespace tolka::core
