// Absorbed failures reach the log file with their cause.
#include "core/log.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolka::core {
namespace {

TEST(LogAbsorbedTest, WritesWhatWasAbsorbedWithItsCause) {
  test::TempDir dir;
  LogOptions options;
  options.folder = dir.path();
  configureLogging(options);
  try {
    throw std::runtime_error("disk on fire");
  } catch (...) {
    // Called inside the handler: no exception is passed, so the cause has to come from the one
    // being handled.
    logAbsorbed(LogArea::service, "saving the settings");
  }
  try {
    // An int has no what() to quote, which leads to the "unknown failure" text expected below.
    throw 42;
  } catch (...) {
    logAbsorbed(LogArea::library, "a thumbnail");
  }
  logAbsorbed(LogArea::network, "the firewall check", std::make_error_code(std::errc::permission_denied));
  // Flushed before the file is read, or the lines could still be missing from it. The default
  // options then replace those naming the temporary folder, before that folder goes away.
  flushLogs();
  configureLogging({});

  std::ifstream file(dir.path() / "tolka.log");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("warning service     saving the settings: disk on fire"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("a thumbnail: unknown failure"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("the firewall check: Permission denied"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace tolka::core
