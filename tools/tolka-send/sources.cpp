#include "tools/tolka-send/sources.h"

#include "core/digest.h"
#include "core/files.h"
#include "core/protocol.h"
#include "core/text.h"
#include "tools/tolka-send/progress.h"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <unordered_set>

namespace tolka::send {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

// What a walk found: files to describe, and what it could not take.
struct Walk {
  struct Found {
    std::string path;
    bool link = false;
  };
  std::vector<Found> found;
  std::vector<SkippedSource>& skipped;

  void skip(const fs::path& path, const std::string& reason) { skipped.push_back({core::utf8Of(path), reason}); }
  void skip(const fs::path& path, const std::error_code& ec) { skip(path, ec.message()); }
};

std::string kindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::fifo: return "a named pipe, not a file";
    case fs::file_type::socket: return "a socket, not a file";
    case fs::file_type::block:
    case fs::file_type::character: return "a device, not a file";
    default: return "not a file or folder";
  }
}

// The file behind a link, or why there is none to send. Links to folders are passed over.
std::optional<std::string> linkProblem(const fs::path& link, fs::file_type& target) {
  std::error_code ec;
  const fs::file_status status = fs::status(link, ec);
  if (ec) return ec == std::errc::no_such_file_or_directory ? "a link that leads nowhere" : ec.message();
  target = status.type();
  return std::nullopt;
}

// The order of std::filesystem::path, component by component ("a/x" before "a-b"), on the
// strings of a walk, whose separators are single.
bool inPathOrder(const Walk::Found& a, const Walk::Found& b) {
  const auto rank = [](char c) {
    return c == '/' || c == static_cast<char>(fs::path::preferred_separator) ? 0 : static_cast<unsigned char>(c) + 1;
  };
  return std::lexicographical_compare(a.path.begin(), a.path.end(), b.path.begin(), b.path.end(),
                                      [&rank](char x, char y) { return rank(x) < rank(y); });
}

// Regular files under a folder, sorted; links to files count, links to folders are not followed.
// A subfolder that cannot be listed is skipped, its siblings are not.
std::vector<Walk::Found> filesUnder(const fs::path& folder, std::vector<SkippedSource>& skipped) {
  Walk walk{{}, skipped};
  std::vector<fs::path> folders{folder};
  while (!folders.empty()) {
    const fs::path current = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    fs::directory_iterator it(current, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path& path = it->path();
      const fs::file_type type = it->symlink_status(ec).type();
      if (ec) {
        walk.skip(path, ec);
        ec.clear();
      } else if (type == fs::file_type::directory) {
        folders.push_back(path);
      } else if (type == fs::file_type::regular) {
        walk.found.push_back({core::utf8Of(path), false});
      } else if (type == fs::file_type::symlink) {
        fs::file_type target = fs::file_type::none;
        if (const auto problem = linkProblem(path, target)) {
          walk.skip(path, *problem);
        } else if (target == fs::file_type::regular) {
          walk.found.push_back({core::utf8Of(path), true});
        } else if (target != fs::file_type::directory) {
          walk.skip(path, kindOf(target));
        }
      } else {
        walk.skip(path, kindOf(type));
      }
    }
    if (ec) walk.skip(current, "the folder cannot be read: " + ec.message());
  }
  std::sort(walk.found.begin(), walk.found.end(), inPathOrder);
  return std::move(walk.found);
}

// Opened once, so that a file this program may not read is found now and not halfway through.
std::optional<SourceFile> describe(const fs::path& path, std::vector<SkippedSource>& skipped) {
  core::NativeFile file = core::NativeFile::open(path, core::NativeFile::Open::readFollowing);
  const std::optional<core::FileInfo> info = file.isOpen() ? file.info() : std::nullopt;
  if (!info) {
    skipped.push_back({core::utf8Of(path), file.error().message()});
    return std::nullopt;
  }
  return SourceFile{core::utf8Of(path), validUtf8(core::utf8Of(path.filename())), stampOf(*info)};
}

json::object entryOf(const SourceFile& file, std::string id) {
  return core::FileEntry{std::move(id), file.name, file.stamp.size}.toJson();
}

}  // namespace

FileStamp stampOf(const core::FileInfo& info) { return {info.size, info.modifiedNs}; }

std::string validUtf8(std::string_view text) {
  if (core::isValidUtf8(text)) return std::string(text);
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    // A character is the shortest well-formed sequence starting here.
    std::size_t length = 0;
    for (std::size_t n = 1; n <= 4 && i + n <= text.size() && length == 0; ++n) {
      if (core::isValidUtf8(text.substr(i, n))) length = n;
    }
    if (length == 0) {
      result += "\xEF\xBF\xBD";
      ++i;
    } else {
      result.append(text.substr(i, length));
      i += length;
    }
  }
  return result;
}

Sources collectSources(const std::vector<std::string>& paths) {
  Sources sources;
  std::unordered_set<std::string> seen;
  // The same file named twice (a folder and a file in it, or a link and its target) goes once.
  auto add = [&](const fs::path& path, const fs::path& canonical) {
    if (!seen.insert(core::utf8Of(canonical)).second) return;
    if (auto file = describe(fs::absolute(path), sources.skipped)) sources.files.push_back(std::move(*file));
  };
  auto canonicalOf = [&](const fs::path& path) -> std::optional<fs::path> {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    if (!ec) return canonical;
    sources.skipped.push_back({core::utf8Of(path), ec.message()});
    return std::nullopt;
  };
  for (const std::string& given : paths) {
    const fs::path path(given);
    std::error_code ec;
    fs::file_type type = fs::symlink_status(path, ec).type();
    if (ec) {
      sources.skipped.push_back({given, ec.message()});
      continue;
    }
    if (type == fs::file_type::symlink) {
      if (const auto problem = linkProblem(path, type)) {
        sources.skipped.push_back({given, *problem});
        continue;
      }
    }
    if (type == fs::file_type::directory) {
      // Only the folder and links need resolving: the walk follows no linked folder, so below the
      // folder every step is a real one (and resolving ten thousand paths takes a while).
      const std::optional<fs::path> folder = canonicalOf(path);
      if (!folder) continue;
      for (const Walk::Found& file : filesUnder(path, sources.skipped)) {
        const fs::path walked = core::pathFromUtf8(file.path);
        if (!file.link) {
          add(walked, *folder / walked.lexically_relative(path));
        } else if (const auto canonical = canonicalOf(walked)) {
          add(walked, *canonical);
        }
      }
    } else if (type == fs::file_type::regular) {
      if (const auto canonical = canonicalOf(path)) add(path, *canonical);
    } else {
      sources.skipped.push_back({given, kindOf(type)});
    }
  }
  return sources;
}

std::vector<std::vector<SourceFile>> splitIntoBatches(std::vector<SourceFile> files, std::size_t maxFiles,
                                                      std::size_t maxManifestBytes) {
  const std::size_t frame = json::serialize(manifestOf({})).size();
  std::vector<std::vector<SourceFile>> batches;
  std::size_t bytes = 0;
  for (SourceFile& file : files) {
    // Serialised once with an empty id: only the id's digits depend on the position.
    const std::size_t withoutId = json::serialize(entryOf(file, "")).size();
    auto entryBytes = [&](std::size_t position) { return withoutId + std::to_string(position).size(); };
    // Entries after the first are preceded by a comma.
    const std::size_t count = batches.empty() ? maxFiles : batches.back().size();
    if (count == maxFiles || frame + bytes + 1 + entryBytes(count + 1) > maxManifestBytes) {
      batches.emplace_back();
      bytes = 0;
    }
    bytes += (batches.back().empty() ? 0 : 1) + entryBytes(batches.back().size() + 1);
    batches.back().push_back(std::move(file));
  }
  return batches;
}

json::object manifestOf(const std::vector<SourceFile>& files) {
  json::array entries;
  for (std::size_t i = 0; i < files.size(); ++i) {
    entries.push_back(entryOf(files[i], std::to_string(i + 1)));
  }
  json::object manifest;
  manifest["files"] = std::move(entries);
  return manifest;
}

std::string transferKey(const std::string& receiverId, const std::vector<SourceFile>& files) {
  std::string text = receiverId + "\n";
  for (const SourceFile& file : files) {
    text += file.path + '\0' + std::to_string(file.stamp.size) + '\0' +
            std::to_string(file.stamp.modifiedNs) + '\n';
  }
  return core::sha256Hex(text).substr(0, 32);
}

std::int64_t totalBytes(const std::vector<SourceFile>& files) {
  std::int64_t bytes = 0;
  for (const SourceFile& file : files) bytes += file.stamp.size;
  return bytes;
}

std::string describeFiles(const std::vector<SourceFile>& files) {
  std::string text = filesAndSize(files.size(), totalBytes(files)) + ":";
  for (std::size_t i = 0; i < files.size() && i < 3; ++i) text += (i ? ", " : " ") + files[i].name;
  if (files.size() > 3) text += ", …";
  return text;
}

}  // namespace tolka::send
