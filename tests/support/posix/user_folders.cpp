/*
 * Points HOME and the XDG folders into a test's folder through the ScopedEnvironment in Saved.
 */
#include "tests/support/user_folders.h"

#include "tests/support/environment.h"

namespace tolka::test {

struct ScopedUserFolders::Saved {
  ScopedEnvironment environment;
};

ScopedUserFolders::ScopedUserFolders(const std::filesystem::path& root) : saved_(std::make_unique<Saved>()) {
  saved_->environment.set("HOME", root.string())
      .set("XDG_DATA_HOME", (root / "data").string())
      .set("XDG_CONFIG_HOME", (root / "config").string());
}

// Defined here, where Saved is complete, as unique_ptr must delete it.
ScopedUserFolders::~ScopedUserFolders() = default;

}  // namespace tolka::test
