#pragma once
// File helpers of the transfer service.
#include <filesystem>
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

}  // namespace tolka::core
