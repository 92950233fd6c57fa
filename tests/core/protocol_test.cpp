/*
 * Checks the protocol layer's rules for ids, names and sizes, the exact text of its refusals, the
 * key order of the JSON it writes and the encoding of random ids. Refusals are tested by passing a
 * parsed object to the call under test inside a lambda; formatErrorOf runs it and returns the
 * FormatError text, or "(no error)" when nothing was thrown. As whole messages are compared,
 * inputs that break two rules at once also fix the order in which the rules are checked. The tests
 * share no state.
 */
#include "core/protocol.h"

#include "tests/support/error_of.h"

#include <gtest/gtest.h>

#include <string>

namespace tolka::core {
namespace {

// Returned by value because the parsed document is a temporary; a reference into it would dangle
// once this statement ends.
json::object parse(std::string_view text) { return json::parse(text).as_object(); }

std::string formatErrorOf(auto&& call) { return test::errorOf<FormatError>(call); }

// The ids f0, f1, ... are distinct, so the duplicate check cannot interfere with tests of the
// count. A count of 0 gives an empty "files" array, not an absent key.
json::object manifestOf(std::size_t count) {
  json::array files;
  for (std::size_t i = 0; i < count; ++i) {
    files.push_back(json::object{{"id", "f" + std::to_string(i)}, {"name", "a.jpg"}, {"size", 1}});
  }
  return {{"files", std::move(files)}};
}

// Both kinds of id share one alphabet and an upper limit of 64 characters, but a transfer id needs
// at least 8: 7 letters pass only as a file id. The rows with a dot or a two-byte letter are 9
// bytes long, so it is the character that gets them refused, not the length.
TEST(Protocol, IdValidity) {
  struct Case {
    std::string id;
    bool transfer, file;
  };
  const Case cases[] = {
      {"a", false, true},
      {std::string(7, 'a'), false, true},
      {std::string(8, 'a'), true, true},
      {std::string(64, 'Z'), true, true},
      {std::string(65, 'a'), false, false},
      {"abc-def_0123", true, true},
      {"abcdefgh.", false, false},
      {"", false, false},
      {"abcdefg\xc3\xa9", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidTransferId(c.id), c.transfer) << c.id;
    EXPECT_EQ(isValidFileId(c.id), c.file) << c.id;
  }
}

TEST(Protocol, FieldRejectsMissingNullAndWrongTypes) {
  // 3.0 and 3e0 are whole numbers but are parsed as doubles, and "big" is 2^64-1, above the int64
  // range, so none of the three can be read as an int64.
  const json::object o = parse(R"({"s":"x","i":3,"d":3.0,"e":3e0,"n":null,"a":[],"o":{},"big":18446744073709551615})");
  EXPECT_EQ(field<json::string>(o, "s"), "x");
  EXPECT_EQ(field<std::int64_t>(o, "i"), 3);
  EXPECT_TRUE(field<json::array>(o, "a").empty());
  EXPECT_TRUE(field<json::object>(o, "o").empty());
  for (const char* key : {"d", "e", "n", "missing", "big", "s"}) {
    EXPECT_EQ(formatErrorOf([&] { field<std::int64_t>(o, key); }),
              "\"" + std::string(key) + "\" is missing or has the wrong type");
  }
  EXPECT_EQ(formatErrorOf([&] { field<json::string>(o, "i"); }),
            "\"i\" is missing or has the wrong type");
}

TEST(Protocol, FileEntryRules) {
  const std::string name1024(1024, 'n');
  struct Case {
    std::string json;
    std::string error;  // empty: accepted
  };
  // The accepted rows sit on the limits: size 0, and a name of 1024 characters, where one more "n"
  // makes 1025 and is refused.
  const Case cases[] = {
      {R"({"id":"a","name":"x","size":0})", ""},
      {R"({"id":"a","name":")" + name1024 + R"(","size":1})", ""},
      {R"({"id":"a","name":")" + name1024 + R"(n","size":1})", "bad file name"},
      {R"({"id":"a","name":"","size":1})", "bad file name"},
      {R"({"id":"a","name":"x","size":-1})", "negative file size"},
      {R"({"id":"a","name":"x","size":1.5})", "\"size\" is missing or has the wrong type"},
      {R"({"id":"a","name":"x","size":"10"})", "\"size\" is missing or has the wrong type"},
      {R"({"id":")" + std::string(65, 'a') + R"(","name":"x","size":1})",
       "bad file id \"" + std::string(65, 'a') + "\""},
      {R"({"id":"a.b","name":"x","size":1})", "bad file id \"a.b\""},
      // The type of every member is checked before any rule.
      {R"({"id":"a.b","name":"","size":null})", "\"size\" is missing or has the wrong type"},
  };
  for (const Case& c : cases) {
    const std::string error = formatErrorOf([&] { FileEntry::fromJson(parse(c.json)); });
    EXPECT_EQ(error, c.error.empty() ? "(no error)" : c.error) << c.json;
  }
  // A name of 512 characters outside the BMP is 1024 UTF-16 units.
  std::string astral;
  for (int i = 0; i < 512; ++i) astral += "\xF0\x9F\x98\x80";
  // This name is 2048 bytes in UTF-8, so a limit on bytes would refuse it, while a limit on code
  // points would accept the next one (513). Only counting UTF-16 units gives both results.
  EXPECT_NO_THROW(FileEntry::fromJson({{"id", "a"}, {"name", astral}, {"size", 1}}));
  EXPECT_THROW(FileEntry::fromJson({{"id", "a"}, {"name", astral + "x"}, {"size", 1}}), FormatError);
}

TEST(Protocol, RecordsWriteTheirKeysInOrder) {
  EXPECT_EQ(json::serialize(FileEntry{"a", "b.jpg", 3}.toJson()), R"({"id":"a","name":"b.jpg","size":3})");
  // "done" is derived from whether a saved name is present, and "savedAs" is left out, not written
  // as null, when there is none.
  EXPECT_EQ(json::serialize(FileStatus{"a", 5, std::nullopt}.toJson()), R"({"id":"a","received":5,"done":false})");
  EXPECT_EQ(json::serialize(FileStatus{"a", 5, "b.jpg"}.toJson()),
            R"({"id":"a","received":5,"done":true,"savedAs":"b.jpg"})");
  EXPECT_EQ(json::serialize(DeviceInfo{"d", "Pixel", "android"}.toJson()),
            R"({"id":"d","name":"Pixel","platform":"android"})");
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_TRUE((FileEntry{"a", "b", 1}.sameAs(FileEntry{"a", "b", 1})));
  EXPECT_FALSE((FileEntry{"a", "b", 1}.sameAs(FileEntry{"a", "b", 2})));
}

TEST(Protocol, DeviceInfoCleansAndChecksInOrder) {
  auto device = [](std::string id, std::string name) {
    return json::object{{"id", std::move(id)}, {"name", std::move(name)}, {"platform", "ios"}};
  };
  // Control characters are dropped even inside the name, and the ends are trimmed of white space,
  // including the three-byte ideographic space.
  EXPECT_EQ(DeviceInfo::fromJson(device("d", " \t Ann\x01's\x7f phone\xE3\x80\x80 ")).name, "Ann's phone");
  EXPECT_EQ(formatErrorOf([&] { DeviceInfo::fromJson(device("d", "\x01\x02  \x1f ")); }), "bad device name");
  // Length is measured after cleaning: 101 characters shrink to the permitted 100.
  EXPECT_EQ(formatErrorOf([&] { DeviceInfo::fromJson(device("d", std::string(100, 'n') + "\x01")); }),
            "(no error)");
  EXPECT_EQ(formatErrorOf([&] { DeviceInfo::fromJson(device("d", std::string(101, 'n'))); }), "bad device name");
  EXPECT_EQ(formatErrorOf([&] { DeviceInfo::fromJson(device(std::string(65, 'd'), "n")); }), "bad device id");
  EXPECT_EQ(formatErrorOf([&] { DeviceInfo::fromJson(device("", "n")); }), "bad device id");
  // "platform" is read only after id and name passed.
  EXPECT_EQ(formatErrorOf([] { DeviceInfo::fromJson({{"id", ""}, {"name", "n"}}); }), "bad device id");
  EXPECT_EQ(formatErrorOf([] { DeviceInfo::fromJson({{"id", "d"}, {"name", "n"}}); }),
            "\"platform\" is missing or has the wrong type");
}

TEST(Protocol, ParseManifest) {
  EXPECT_EQ(parseManifest(manifestOf(10000)).size(), 10000u);
  EXPECT_EQ(formatErrorOf([] { parseManifest(manifestOf(10001)); }), "a transfer needs 1 to 10000 files");
  EXPECT_EQ(formatErrorOf([] { parseManifest(manifestOf(0)); }), "a transfer needs 1 to 10000 files");
  EXPECT_EQ(formatErrorOf([] { parseManifest(parse(R"({"files":{}})")); }),
            "\"files\" is missing or has the wrong type");
  EXPECT_EQ(formatErrorOf([] { parseManifest(parse(R"({"files":[1]})")); }), "bad file entry");
  EXPECT_EQ(formatErrorOf([] {
              parseManifest(parse(R"({"files":[{"id":"a","name":"x","size":1},{"id":"a","name":"y","size":2}]})"));
            }),
            "duplicate file ids");
  // Entry errors come before the duplicate check and keep their message.
  EXPECT_EQ(formatErrorOf([] {
              // The second entry breaks two rules, a repeated id and a negative size, and the size
              // is the one reported.
              parseManifest(parse(R"({"files":[{"id":"a","name":"x","size":1},{"id":"a","name":"y","size":-2}]})"));
            }),
            "negative file size");
  const auto entries = parseManifest(parse(R"({"files":[{"id":"z","name":"x","size":1},{"id":"a","name":"y","size":2}]})"));
  ASSERT_EQ(entries.size(), 2u);
  // The entries keep the order of the manifest; sorting by id would put "a" first.
  EXPECT_EQ(entries[0].id, "z");
  EXPECT_EQ(entries[1].id, "a");
}

TEST(Protocol, ConstantTimeEquals) {
  EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
  EXPECT_TRUE(constantTimeEquals("", ""));
  EXPECT_FALSE(constantTimeEquals("abcd", "abce"));
  EXPECT_TRUE(constantTimeEquals("tok\xC3\xA9", "tok\xC3\xA9"));
}

TEST(Protocol, RandomIdsAreBase64Url) {
  EXPECT_EQ(base64UrlNoPad(""), "");
  EXPECT_EQ(base64UrlNoPad("f"), "Zg");
  EXPECT_EQ(base64UrlNoPad("fo"), "Zm8");
  EXPECT_EQ(base64UrlNoPad("foo"), "Zm9v");
  // The bits of fb ff split into 111110, 111111 and 1111 padded with 00, that is 62, 63 and 60:
  // "-", "_" and "8". The first two are where this alphabet differs from plain base64.
  EXPECT_EQ(base64UrlNoPad("\xfb\xff"), "-_8");
  const std::string a = randomId(), b = randomId(32);
  // Without padding, n bytes take 8n/6 characters, rounded up: 22 means 16 bytes by default, and
  // 32 bytes give 43. Both lengths fit the 8 to 64 of a transfer id.
  EXPECT_EQ(a.size(), 22u);
  EXPECT_EQ(b.size(), 43u);
  EXPECT_TRUE(isValidTransferId(a));
  EXPECT_TRUE(isValidTransferId(b));
  EXPECT_NE(a, randomId());
  EXPECT_EQ(randomBytes(15).size(), 15u);
}

}  // namespace
}  // namespace tolka::core
