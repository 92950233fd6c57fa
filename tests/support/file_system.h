#pragma once
// What tests set up and check on the file system, in each platform's own terms.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace tolka::test {

// Sets the modified time of a file or folder at the system's full precision; throws on failure.
void setModifiedTime(const std::filesystem::path& path, std::chrono::system_clock::time_point moment);

enum class LinkTo { file, folder };
// Makes link a symbolic link to target. None when it was made; otherwise why this system cannot
// make links (a failure for any other reason throws).
std::optional<std::string> createSymlink(const std::filesystem::path& target, const std::filesystem::path& link,
                                         LinkTo kind = LinkTo::file);

// Whether the current user alone may use path: mode 0600 for a file and 0700 for a folder, or an
// access list that inherits nothing and allows the current user alone.
testing::AssertionResult ownerOnly(const std::filesystem::path& path);

// A file name the system takes that is no Unicode text: a byte that is no UTF-8 on POSIX, an
// unpaired surrogate on Windows.
std::filesystem::path nameNotUnicode();
// Makes a small file named nameNotUnicode() in folder. None when it was made; otherwise why this
// system cannot hold such a name (a failure for any other reason throws).
std::optional<std::string> createFileNamedNotUnicode(const std::filesystem::path& folder);

// Why this system answers a name longer than its file systems allow as if it named nothing, or
// none when it refuses the name as too long.
std::optional<std::string> longNamesPassForMissing(const std::filesystem::path& folder);

}  // namespace tolka::test
