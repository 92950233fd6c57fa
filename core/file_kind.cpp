/*
 * Sorts file names into kinds by looking up the lower-cased last extension in constant tables,
 * without opening the file. fileKindOf() walks kindTable and returns the kind of the first set
 * that holds the extension.
 */
#include "core/file_kind.h"

#include <algorithm>
#include <span>
#include <string>

#include "core/safe_names.h"
#include "core/text.h"

namespace tolka::core {

namespace {

// Entries in these sets must be lower-case and without the dot, because that is the form they are
// compared with.
constexpr std::string_view photos[] = {"jpg", "jpeg", "png", "heic", "heif", "gif", "webp",
                                       "bmp", "tif", "tiff", "avif", "dng", "raw", "cr2",
                                       "cr3", "nef", "arw", "orf", "rw2"};
constexpr std::string_view videos[] = {"mov", "mp4", "m4v", "avi", "mkv",
                                       "webm", "3gp", "wmv", "mts", "m2ts"};
constexpr std::string_view documents[] = {"pdf", "doc", "docx", "xls", "xlsx", "ppt",
                                          "pptx", "txt", "rtf", "csv", "md", "pages",
                                          "numbers", "key", "odt", "ods", "odp", "epub"};
constexpr std::string_view archives[] = {"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz"};

// The span lets sets of different lengths share one table without copying them.
struct KindExtensions {
  FileKind kind;
  std::span<const std::string_view> extensions;
};

// Searched in this order; the sets do not overlap.
constexpr KindExtensions kindTable[] = {
    {FileKind::photo, photos},
    {FileKind::video, videos},
    {FileKind::document, documents},
    {FileKind::archive, archives},
};

}  // namespace

FileKind fileKindOf(std::string_view name) {
  const std::string dotted = splitExtension(name).extension;
  // A name without an extension stops here, before substr(1) drops the leading dot. "IMG_1.JPG"
  // goes on as ".JPG", becomes "jpg" and is a photo.
  if (dotted.empty()) return FileKind::other;
  // The table is ASCII, so ASCII lower-casing is enough.
  const std::string extension = asciiLower(std::string_view(dotted).substr(1));
  for (const auto& [kind, extensions] : kindTable) {
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) return kind;
  }
  return FileKind::other;
}

}  // namespace tolka::core
