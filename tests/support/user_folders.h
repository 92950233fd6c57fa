#pragma once
// This user's data and Downloads folders pointed into a test's own folder, for the life of an
// object, where the platform looks them up.
#include <filesystem>
#include <memory>

namespace tolka::test {

class ScopedUserFolders {
 public:
  // The data folder becomes root/data and the Downloads folder root itself (on Linux the home
  // folder, which has no Downloads folder).
  explicit ScopedUserFolders(const std::filesystem::path& root);
  ~ScopedUserFolders();
  ScopedUserFolders(const ScopedUserFolders&) = delete;
  ScopedUserFolders& operator=(const ScopedUserFolders&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace tolka::test
