/*
 * Works through std::filesystem; the functions that return an optional reason never give one here,
 * and a link that cannot be made throws instead.
 */
#include "tests/support/file_system.h"

#include "core/files.h"

namespace tolka::test {

namespace fs = std::filesystem;

void setModifiedTime(const fs::path& path, std::chrono::system_clock::time_point moment) {
  fs::last_write_time(path, std::chrono::file_clock::from_sys(moment));
}

std::optional<std::string> createSymlink(const fs::path& target, const fs::path& link, LinkTo kind) {
  if (kind == LinkTo::folder) fs::create_directory_symlink(target, link);
  else fs::create_symlink(target, link);
  return std::nullopt;
}

testing::AssertionResult ownerOnly(const fs::path& path) {
  // Does not follow a link, so a link is judged by its own mode, not its target's.
  const fs::file_status status = fs::symlink_status(path);
  const fs::perms wanted = fs::is_directory(status) ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
  // Drops the set-id and sticky bits: 01700 on a folder compares as 0700.
  const fs::perms mode = status.permissions() & fs::perms::all;
  if (mode == wanted) return testing::AssertionSuccess();
  return testing::AssertionFailure() << path << " has mode 0" << std::oct << static_cast<unsigned>(mode);
}

// 0xE9 opens a three-byte UTF-8 sequence, but a dot follows it, so the name is invalid.
std::filesystem::path nameNotUnicode() { return "caf\xe9.txt"; }

std::optional<std::string> createFileNamedNotUnicode(const fs::path& folder) {
  core::writeFileAtomic(folder / nameNotUnicode(), "x");
  return std::nullopt;
}

std::optional<std::string> longNamesPassForMissing(const fs::path&) { return std::nullopt; }

}  // namespace tolka::test
