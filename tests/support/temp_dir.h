#pragma once
// A fresh folder under the system temp folder, removed with everything in it.
#include "core/protocol.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace tolka::test {

class TempDir {
 public:
  TempDir() : path_(std::filesystem::temp_directory_path() / ("tolka-test-" + core::randomId())) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tolka::test
