/*
 * Checks the JSON printer against exact layouts, and the file reader against good, malformed and
 * missing files. The printer's output is also parsed back. The reader has two ways to fail:
 * FormatError for what a file contains, filesystem_error for a file that is not there.
 */
#include "core/json_text.h"

#include "core/protocol.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tolka::core {
namespace {

using test::errorOf;
using test::TempDir;

TEST(PrettyJson, Layout) {
  struct Case {
    json::value value;
    std::string text;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {true, "true"},
      {-42, "-42"},
      {"a\"b\\c\n\x01", R"("a\"b\\c\n\u0001")"},
      {"Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80", "\"Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {json::object{}, "{}"},
      {json::array{}, "[]"},
      {json::object{{"a", 1}}, "{\n  \"a\": 1\n}"},
      {json::array{1, "x"}, "[\n  1,\n  \"x\"\n]"},
      {json::object{{"z", json::array{json::object{{"k\"", nullptr}, {"e", json::object{}}}, json::array{}}},
                    {"a", json::object{{"b", false}}}},
       "{\n"
       "  \"z\": [\n"
       "    {\n"
       "      \"k\\\"\": null,\n"
       "      \"e\": {}\n"
       "    },\n"
       "    []\n"
       "  ],\n"
       "  \"a\": {\n"
       "    \"b\": false\n"
       "  }\n"
       "}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prettyJson(c.value), c.text) << json::serialize(c.value);
    // Equality after parsing shows that the added line breaks, indentation and escapes leave the
    // value unchanged.
    EXPECT_EQ(json::parse(prettyJson(c.value)), c.value);
  }
}

TEST(ReadJsonObject, AcceptsObjectsOnly) {
  TempDir dir;
  const auto file = dir / "data.json";
  // The stream is a temporary, closed at the end of the statement, so the text is in the file
  // before the reader opens it. Opening truncates, so no case sees the text of the one before.
  auto write = [&](const std::string& text) { std::ofstream(file, std::ios::binary) << text; };

  write(R"({"a": [1, {"b": "c"}]})");
  EXPECT_EQ(readJsonObject(file), json::parse(R"({"a": [1, {"b": "c"}]})").as_object());

  struct Case {
    std::string text;
    std::string error;
  };
  // The first three fail to parse, the third because the byte 0xff cannot occur in UTF-8; the last
  // two parse, but to something other than an object.
  const Case bad[] = {
      {"", "data.json is not valid JSON"},
      {"{\"a\": ", "data.json is not valid JSON"},
      {"{\"a\": \"\xff\"}", "data.json is not valid JSON"},
      {"[]", "data.json does not hold a JSON object"},
      {"null", "data.json does not hold a JSON object"},
  };
  for (const Case& c : bad) {
    write(c.text);
    EXPECT_TRUE(errorOf<FormatError>([&] { readJsonObject(file); }).starts_with(c.error)) << c.text;
  }
  EXPECT_THROW(readJsonObject(dir / "missing.json"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace tolka::core
