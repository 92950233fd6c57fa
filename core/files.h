#pragma once
// File helpers of the transfer service.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolka::core {

enum class FileAccess { normal, ownerOnly };

// Writes text to file through "<file>.tmp", flushed to disk, then renamed over the target, so a
// crash leaves either the old or the new content. Creates missing parent folders. ownerOnly
// creates the file readable by its owner alone (for files that hold secrets).
void writeFileAtomic(const std::filesystem::path& file, std::string_view text,
                     FileAccess access = FileAccess::normal);

// The whole content of a file; throws std::filesystem::filesystem_error on failure.
std::string readFile(const std::filesystem::path& file);

// Creates an empty file in directory under the first free name among "name", "stem (2).ext" …
// "stem (10000).ext" and returns its path; the file holds the name for the caller. Never
// overwrites anything. Throws std::filesystem::filesystem_error when all 10000 names are taken.
std::filesystem::path reserveUniqueFile(const std::filesystem::path& directory,
                                        std::string_view name);

// directory, the platform separator (unless directory already ends with one) and name (UTF-8),
// as text: name is not interpreted, so an absolute or ".." name is not resolved.
std::filesystem::path joinPath(const std::filesystem::path& directory, std::string_view name);

// The last piece of a path split at every "/" and every "\" (empty if it ends with one).
std::string baseName(std::string_view path);

// Hides a folder from the file manager.
void hideOnWindows(const std::filesystem::path& directory);

// Free bytes available to this user on the volume of path; absent if that cannot be told.
std::optional<std::uint64_t> diskFreeBytes(const std::filesystem::path& path) noexcept;

}  // namespace tolka::core
