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

[[noreturn]] void cannotRead(const fs::path& path, const std::error_code& ec) {
  throw std::runtime_error(path.string() + ": " + ec.message());
}

SourceFile describe(const fs::path& path) {
  std::error_code ec;
  const std::optional<core::FileInfo> info = core::native::pathInfo(path, true, ec);
  if (!info) cannotRead(path, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
  return {core::utf8Of(path), validUtf8(core::utf8Of(path.filename())), stampOf(*info)};
}

struct FoundFile {
  std::string path;
  bool link = false;
};

// The order of std::filesystem::path, component by component ("a/x" before "a-b"), on the
// strings of a walk, whose separators are single.
bool inPathOrder(const FoundFile& a, const FoundFile& b) {
  const auto rank = [](char c) {
    return c == '/' || c == static_cast<char>(fs::path::preferred_separator) ? 0 : static_cast<unsigned char>(c) + 1;
  };
  return std::lexicographical_compare(a.path.begin(), a.path.end(), b.path.begin(), b.path.end(),
                                      [&rank](char x, char y) { return rank(x) < rank(y); });
}

// Regular files under a folder, sorted; links to files count, links to folders are not followed.
std::vector<FoundFile> filesUnder(const fs::path& folder) {
  std::vector<FoundFile> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) found.push_back({core::utf8Of(it->path()), it->is_symlink(ec)});
    if (ec) break;
  }
  if (ec) cannotRead(it == end ? folder : it->path(), ec);
  std::sort(found.begin(), found.end(), inPathOrder);
  return found;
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

std::vector<SourceFile> collectSources(const std::vector<std::string>& paths) {
  std::vector<SourceFile> files;
  std::unordered_set<std::string> seen;
  const auto canonicalOf = [](const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    if (ec) cannotRead(path, ec);
    return canonical;
  };
  // The same file named twice (a folder and a file in it, or a link and its target) goes once.
  auto add = [&](const fs::path& path, const fs::path& canonical) {
    if (seen.insert(core::utf8Of(canonical)).second) files.push_back(describe(fs::absolute(path)));
  };
  for (const std::string& given : paths) {
    const fs::path path(given);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) cannotRead(path, ec);
    if (fs::is_directory(status)) {
      // Only the folder and links need resolving: the walk follows no linked folder, so below the
      // folder every step is a real one (and resolving ten thousand paths takes a while).
      const fs::path folder = canonicalOf(path);
      for (const FoundFile& file : filesUnder(path)) {
        const fs::path walked = core::pathFromUtf8(file.path);
        add(walked, file.link ? canonicalOf(walked) : folder / walked.lexically_relative(path));
      }
    } else if (fs::is_regular_file(status)) {
      add(path, canonicalOf(path));
    } else {
      throw std::runtime_error(given + ": not a file or folder");
    }
  }
  return files;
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
