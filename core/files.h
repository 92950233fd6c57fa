#pragma once
// File helpers of the transfer service.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/native_file.h"

namespace tolka::core {

// Writes text to file through "<file>.tmp", flushed to disk, then renamed over the target, and the
// folder flushed, so a crash leaves either the old or the new content. Creates missing parent
// folders. ownerOnly creates the file readable by its owner alone (for files that hold secrets).
// A link planted at "<file>.tmp" is replaced, never written through; a failed write leaves no
// ".tmp" behind.
void writeFileAtomic(const std::filesystem::path& file, std::string_view text,
                     FileAccess access = FileAccess::normal);
// The same in a folder that must already be there: a missing folder fails (as missing) instead of
// being made, so that a late rewrite cannot bring back a folder removed meanwhile.
void rewriteFileAtomic(const std::filesystem::path& file, std::string_view text,
                       FileAccess access = FileAccess::normal);

// The whole content of a file; throws std::filesystem::filesystem_error on failure.
std::string readFile(const std::filesystem::path& file);

// Creates an empty file in directory under the first free name among "name", "stem (2).ext" …
// "stem (10000).ext" and returns its path; the file holds the name for the caller. Never
// overwrites anything. Throws std::filesystem::filesystem_error when all 10000 names are taken,
// or at once when a name fails for another reason than being taken (too long, no folder, disk
// full), which the next numbers would only repeat.
std::filesystem::path reserveUniqueFile(const std::filesystem::path& directory,
                                        std::string_view name);

// The first name in directory, in reserveUniqueFile's order, at which nothing exists now and that
// is not among promised (paths given out but not yet used); nothing is created, so a rival may
// still take it. Throws as reserveUniqueFile.
std::filesystem::path freeUniqueName(const std::filesystem::path& directory, std::string_view name,
                                     const std::set<std::filesystem::path>& promised = {});

// Moves file to target unless something is there already (EEXIST); never replaces.
void renameNoReplace(const std::filesystem::path& file, const std::filesystem::path& target);

// Flushes a folder's entries to the disk.
void syncFolder(const std::filesystem::path& folder);
// Flushes the data of several files (and what reading it back needs: their sizes), letting the
// disk write them all before waiting for any: one journal commit can then cover them all. A link
// is refused, not followed.
void syncFiles(const std::vector<std::filesystem::path>& files);

// Creates a folder readable by its owner only, with missing ancestors; true if it was created.
// An existing folder is kept as it is; a link or a file in its place is an error.
bool createPrivateFolder(const std::filesystem::path& folder);

// Whether path is a symbolic link (not followed); false when there is nothing.
bool isLink(const std::filesystem::path& path);

// directory, the platform separator (unless directory already ends with one) and name (UTF-8),
// as text: name is not interpreted, so an absolute or ".." name is not resolved.
// Paths from and to UTF-8 text, whatever the platform's own encoding.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8Of(const std::filesystem::path& path);

std::filesystem::path joinPath(const std::filesystem::path& directory, std::string_view name);

// The last piece of a path split at every "/" and every "\" (empty if it ends with one).
std::string baseName(std::string_view path);

// Hides a folder from the file manager; a folder that cannot be hidden stays as it is.
void hideOnWindows(const std::filesystem::path& directory);

// The SHA-256 of a file as 64 lower-case hex digits; a missing file counts as empty, a link is
// refused. Blocks.
std::string sha256HexOfFile(const std::filesystem::path& file);

// The length of a file, or 0 when there is none (or it cannot be read).
std::int64_t fileSizeOr0(const std::filesystem::path& file);

// A file written from a given offset on: created when missing, cut back to the offset, then
// appended to. Used for the part files of resumable transfers. A link at path is refused.
class PartFile {
 public:
  PartFile(const std::filesystem::path& path, std::int64_t offset);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Writes all of data; throws std::filesystem::filesystem_error (ENOSPC when the disk is full).
  void write(const char* data, std::size_t size);

 private:
  [[noreturn]] void fail();

  std::filesystem::path path_;
  NativeFile file_;
};

// Free bytes available to this user on the volume of path; absent if that cannot be told.
std::optional<std::uint64_t> diskFreeBytes(const std::filesystem::path& path) noexcept;

// Whether a failed write failed because the disk (or the user's quota) is full.
bool isDiskFull(const std::error_code& error);

}  // namespace tolka::core
