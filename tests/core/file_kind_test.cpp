/*
 * Checks how a file name is sorted into a kind by its extension alone; the files named here need
 * not exist. One table covers the odd shapes of names, another the list of known extensions.
 */
#include "core/file_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolka::core {

// GoogleTest finds this by argument-dependent lookup, so it must stay in FileKind's own namespace,
// outside the unnamed one. The names are indexed by the enum's value: a new kind needs its name
// here at the same position, or the read runs past the array.
void PrintTo(FileKind kind, std::ostream* out) {
  static const char* const names[] = {"photo", "video", "document", "archive", "other"};
  *out << names[static_cast<int>(kind)];
}

namespace {

TEST(FileKind, OrderOfKinds) {
  EXPECT_EQ(static_cast<int>(FileKind::photo), 0);
  EXPECT_EQ(static_cast<int>(FileKind::video), 1);
  EXPECT_EQ(static_cast<int>(FileKind::document), 2);
  EXPECT_EQ(static_cast<int>(FileKind::archive), 3);
  EXPECT_EQ(static_cast<int>(FileKind::other), 4);
}

TEST(FileKind, ByExtension) {
  struct Case {
    std::string name;
    FileKind kind;
  };
  // Only the part after the last dot counts, in either letter case: "x.jpg.txt" is a document. A
  // leading dot starts no extension, so ".jpg" is other, and so is a name that ends in a dot.
  const Case cases[] = {
      {"IMG_0001.JPG", FileKind::photo},
      {"clip.M2TS", FileKind::video},
      {"Slides.key", FileKind::document},
      {"backup.tar.gz", FileKind::archive},
      {"song.mp3", FileKind::other},
      {"Makefile", FileKind::other},
      {".jpg", FileKind::other},
      {"name.", FileKind::other},
      {"photo." + std::string(21, 'j'), FileKind::other},
      {"C:\\Users\\me\\a.heic", FileKind::photo},
      {"/home/me/b.Mp4", FileKind::video},
      {"x.RW2", FileKind::photo},
      {"x.3gp", FileKind::video},
      {"x.numbers", FileKind::document},
      {"x.7z", FileKind::archive},
      {"x.tgz", FileKind::archive},
      {"setup.exe", FileKind::other},
      {"x.jpg.txt", FileKind::document},
  };
  for (const Case& c : cases) EXPECT_EQ(fileKindOf(c.name), c.kind) << c.name;
}

TEST(FileKind, EveryListedExtension) {
  const std::pair<FileKind, std::vector<std::string>> table[] = {
      {FileKind::photo, {"jpg", "jpeg", "png", "heic", "heif", "gif", "webp", "bmp", "tif", "tiff",
                         "avif", "dng", "raw", "cr2", "cr3", "nef", "arw", "orf", "rw2"}},
      {FileKind::video, {"mov", "mp4", "m4v", "avi", "mkv", "webm", "3gp", "wmv", "mts", "m2ts"}},
      {FileKind::document, {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "rtf", "csv",
                            "md", "pages", "numbers", "key", "odt", "ods", "odp", "epub"}},
      {FileKind::archive, {"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz"}},
  };
  for (const auto& [kind, extensions] : table) {
    for (const std::string& extension : extensions) {
      EXPECT_EQ(fileKindOf("f." + extension), kind) << extension;
    }
  }
}

}  // namespace
}  // namespace tolka::core
