#pragma once
// The files a send names: folders expanded, each file with the name the computer is told and
// the size and modification time that identify its content.
#include "core/native_file.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tolka::send {

// Size and modification time, compared to notice a file that changes while it is sent.
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of what the system reported of a file.
FileStamp stampOf(const core::FileInfo& info);

struct SourceFile {
  // Absolute. A plain string: a std::filesystem::path also keeps each of its components apart,
  // which a send of 100,000 files pays for 100,000 times.
  std::string path;
  std::string name;  // the file's own name, as valid UTF-8
  FileStamp stamp;
};

// A path left out of a send, and why, in a few words.
struct SkippedSource {
  std::string path;
  std::string reason;
};

struct Sources {
  std::vector<SourceFile> files;
  std::vector<SkippedSource> skipped;
};

// The files of the given paths in the order given; the files of a folder, found at any depth, in
// path order. A file named twice is sent once; links to folders are not followed. What cannot
// be read (missing, unreadable, a dangling link, a folder that cannot be listed) or is no
// regular file (a pipe, a socket, a device) is skipped, never ending the walk.
Sources collectSources(const std::vector<std::string>& paths);

// One transfer may announce at most 10000 files in a manifest of at most 1 MiB; longer lists go
// in several transfers, in order.
std::vector<std::vector<SourceFile>> splitIntoBatches(std::vector<SourceFile> files, std::size_t maxFiles = 10000,
                                                      std::size_t maxManifestBytes = 1000 * 1000);

// {"files": [{"id": "1", "name": …, "size": …}, …]}: file ids are positions from 1.
boost::json::object manifestOf(const std::vector<SourceFile>& files);

// The same computer and the same files (paths, sizes, modification times) give the same key.
std::string transferKey(const std::string& receiverId, const std::vector<SourceFile>& files);

// The sum of the files' sizes.
std::int64_t totalBytes(const std::vector<SourceFile>& files);

// "3 files, 1.2 MB: a.jpg, b.jpg, c.jpg" (at most three names).
std::string describeFiles(const std::vector<SourceFile>& files);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace tolka::send
