#include "core/safe_names.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace tolka::core {
namespace {

// U+1F600, two UTF-16 units; its high surrogate comes first.
const std::string emoji = "\xF0\x9F\x98\x80";

std::string repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

TEST(SplitExtension, Cases) {
  struct Case {
    std::string name, stem, extension;
  };
  const Case cases[] = {
      {"photo.jpg", "photo", ".jpg"},
      {"archive.tar.gz", "archive.tar", ".gz"},
      {".profile", ".profile", ""},
      {"README", "README", ""},
      {"", "", ""},
      {"name.", "name", "."},
      {"a." + std::string(20, 'x'), "a", "." + std::string(20, 'x')},
      {"a." + std::string(21, 'x'), "a." + std::string(21, 'x'), ""},
      // Measured in UTF-16 units: ten emoji are 20 units after the dot, eleven are 22.
      {"a." + repeat(emoji, 10), "a", "." + repeat(emoji, 10)},
      {"a.x" + repeat(emoji, 10), "a.x" + repeat(emoji, 10), ""},
      {"dir.v2/file", "dir", ".v2/file"},
  };
  for (const Case& c : cases) {
    const NameParts parts = splitExtension(c.name);
    EXPECT_EQ(parts.stem, c.stem) << c.name;
    EXPECT_EQ(parts.extension, c.extension) << c.name;
  }
}

TEST(SafeFileName, Cases) {
  struct Case {
    std::string name, safe;
  };
  const Case cases[] = {
      // Nothing left.
      {"", "file"},
      {"...", "file"},
      {"   ", "file"},
      {"folder/", "file"},
      {"folder\\", "file"},
      {"\xEF\xBB\xBF\xC2\xA0", "file"},  // BOM and no-break space are white space too
      {"???", "file"},
      // Paths.
      {"..\\..\\evil.txt", "evil.txt"},
      {"C:\\x\\y.doc", "y.doc"},
      {"a/b/c.txt", "c.txt"},
      {"../../etc/passwd", "passwd"},
      {"..", "file"},
      // Forbidden characters.
      {"what?.txt", "what.txt"},
      {"a<b>c", "abc"},
      {"a:b\"c|d*e", "abcde"},
      {std::string("a\x01" "b\x1F" "c\x7F" "d", 7), "abcd"},
      {std::string("a\0b", 3), "ab"},
      {"tab\there", "tabhere"},
      // Trimming and trailing dots and spaces.
      {"name. . .", "name"},
      {"  report.pdf  ", "report.pdf"},
      {"\xE3\x80\x80report.pdf\xE2\x80\xA8", "report.pdf"},  // U+3000 and U+2028
      {"dots...", "dots"},
      {".hidden", ".hidden"},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
      // Device names.
      {"con.txt", "_con.txt"},
      {"Aux", "_Aux"},
      {"nul .txt", "_nul .txt"},
      {"CON", "_CON"},
      {"prn.tar.gz", "_prn.tar.gz"},
      {"com1", "_com1"},
      {"LPT9.log", "_LPT9.log"},
      {"COM10.txt", "COM10.txt"},
      {"COM0", "COM0"},
      {"LPT0.txt", "LPT0.txt"},
      {"console.txt", "console.txt"},
      {"x/aux.", "_aux"},
      {".con", ".con"},
  };
  for (const Case& c : cases) EXPECT_EQ(safeFileName(c.name), c.safe) << c.name;
}

TEST(SafeFileName, LongNamesAreCutBeforeTheExtension) {
  const std::string name = std::string(296, 'a') + ".jpg";
  EXPECT_EQ(safeFileName(name), std::string(196, 'a') + ".jpg");

  // 200 units exactly stay as they are; 201 are cut.
  const std::string exact = std::string(196, 'b') + ".jpg";
  EXPECT_EQ(safeFileName(exact), exact);
  EXPECT_EQ(safeFileName("b" + exact), exact);
}

TEST(SafeFileName, CutNeverSplitsASurrogatePair) {
  // 195 units, an emoji at units 196-197 (high surrogate at unit 196), more, and ".jpg": 300.
  const std::string name = std::string(195, 'a') + emoji + std::string(99, 'z') + ".jpg";
  ASSERT_EQ(utf16Length(name), 300u);
  const std::string safe = safeFileName(name);
  EXPECT_EQ(safe, std::string(195, 'a') + ".jpg");
  EXPECT_EQ(utf16Length(safe), 199u);

  // An emoji that fits whole is kept.
  const std::string fits = std::string(194, 'a') + emoji + std::string(100, 'z') + ".jpg";
  EXPECT_EQ(safeFileName(fits), std::string(194, 'a') + emoji + ".jpg");
}

TEST(SafeFileName, LongNameWithoutExtensionIsCutWhole) {
  // The last dot is followed by 25 characters, so there is no extension to keep.
  const std::string name = std::string(224, 'a') + "." + std::string(25, 'e');
  ASSERT_EQ(name.size(), 250u);
  EXPECT_EQ(safeFileName(name), name.substr(0, 200));
  EXPECT_EQ(safeFileName(std::string(300, 'n')), std::string(200, 'n'));
  // A cut that ends on a dot or space drops them, as Windows would (found by fuzzing).
  EXPECT_EQ(safeFileName(std::string(198, 'a') + " . " + std::string(60, 'b')), std::string(198, 'a'));
}

TEST(SafeFileName, LongNamesFitTheFileSystemsLimitInBytes) {
  const std::string cjk = "\xE5\x86\x99";  // U+5199, three bytes, one unit
  struct Case {
    std::string name, extension;
  };
  const Case cases[] = {
      {repeat(cjk, 150) + ".jpg", ".jpg"},            // 454 bytes, 154 units
      {repeat(emoji, 99) + ".png", ".png"},           // 400 bytes, 202 units
      {repeat(cjk, 150) + "." + repeat(cjk, 20), "." + repeat(cjk, 20)},  // the longest extension
      {repeat(cjk, 100), ""},
  };
  for (const Case& c : cases) {
    const std::string safe = safeFileName(c.name);
    SCOPED_TRACE(safe);
    // Room is left for " (10000)".
    EXPECT_LE(safe.size() + 8, 255u);
    EXPECT_GT(safe.size(), 200u) << "cut no further than needed";
    EXPECT_TRUE(isValidUtf8(safe)) << "cut at a character boundary";
    EXPECT_TRUE(safe.ends_with(c.extension));
    EXPECT_TRUE(c.name.starts_with(safe.substr(0, safe.size() - c.extension.size())));
  }
}

TEST(SafeFileName, ReservedPrefixCountsTowardsTheLimit) {
  const std::string name = "con." + std::string(192, 'x') + ".txt";  // 200 units before the prefix
  EXPECT_EQ(safeFileName(name), "_con." + std::string(191, 'x') + ".txt");
}

}  // namespace
}  // namespace tolka::core
