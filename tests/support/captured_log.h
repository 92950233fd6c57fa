#pragma once
// What the program logs while one of these lives, written to a folder of its own.
#include "core/files.h"
#include "core/log.h"
#include "tests/support/temp_dir.h"

#include <string>

namespace tolka::test {

class CapturedLog {
 public:
  CapturedLog() {
    core::LogOptions options;
    options.folder = dir_.path();
    core::configureLogging(options);
  }
  ~CapturedLog() { core::configureLogging({}); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Everything logged so far.
  std::string text() const {
    core::flushLogs();
    return core::readFile(dir_.path() / "tolka.log");
  }

 private:
  TempDir dir_;
};

}  // namespace tolka::test
