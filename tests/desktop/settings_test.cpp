/*
 * Checks how settings are read from and written to a JSON file, and which folders and switches
 * come from environment variables. Loading takes the file and a default save folder, replaces what
 * is missing or unusable by defaults and leaves the file untouched; saving then writes all four
 * members in a fixed order. Unreadable files run through one parameterised test, while mixed,
 * missing and unwritable files have tests of their own. The last test changes variables between
 * calls to show that no value is kept from an earlier one.
 */
#include "desktop/settings.h"

#include "core/files.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace tolka::desktop {
namespace {

namespace fs = std::filesystem;
using core::readFile;
using core::writeFileAtomic;
using test::TempDir;
using test::ScopedEnvironment;

struct BadFile {
  const char* what;
  std::string text;
};

// GoogleTest finds this by the type of its argument and prints the short name for a parameter,
// instead of the raw bytes of the struct.
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.what; }

// A folder's full path on this system: "/" or the system drive's root, then the given pieces.
std::string absolute(const std::string& pieces) {
  // On Windows a path that merely starts with a slash lacks a drive and is not absolute, so the
  // root is taken from the temporary folder. On Linux "home/ann" becomes "/home/ann".
  return core::utf8Of(fs::temp_directory_path().root_path() / core::pathFromUtf8(pieces).make_preferred());
}
// Text as a JSON string, quotes and escapes included.
std::string jsonText(const std::string& text) { return boost::json::serialize(boost::json::value(text)); }

class SettingsFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(SettingsFiles, GiveTheDefaultsAndAreLeftAloneUntilTheNextSave) {
  TempDir dir;
  writeFileAtomic(dir / "settings.json", GetParam().text);
  Settings settings = Settings::load(dir / "settings.json", dir / "Default");
  EXPECT_EQ(settings.saveDir, dir / "Default");
  EXPECT_FALSE(settings.firewallExplained);
  EXPECT_FALSE(settings.guideSeen);
  EXPECT_TRUE(settings.startWithWindows);
  // The unusable text survives loading byte for byte; only the explicit save below replaces it.
  EXPECT_EQ(readFile(dir / "settings.json"), GetParam().text);

  // One changed member is enough to have the whole file written, the other three with the defaults
  // that loading gave them.
  settings.guideSeen = true;
  settings.save();
  const std::string expected = "{\n  \"saveDir\": " + jsonText(core::utf8Of(dir / "Default")) +
                               ",\n  \"firewallExplained\": false,\n  \"guideSeen\": true,\n"
                               "  \"startWithWindows\": true\n}";
  EXPECT_EQ(readFile(dir / "settings.json"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bad, SettingsFiles,
    ::testing::Values(BadFile{"open brace", "{"}, BadFile{"empty", ""}, BadFile{"array", "[1, 2]"},
                      BadFile{"null", "null"}, BadFile{"not UTF-8", "{\"saveDir\": \"\xff\xfe\"}"},
                      BadFile{"wrong types",
                              R"({"saveDir": 5, "firewallExplained": "yes", "guideSeen": 1, "startWithWindows": "no"})"},
                      BadFile{"nulls",
                              R"({"saveDir": null, "firewallExplained": null, "guideSeen": null, "startWithWindows": null})"},
                      // Either would put received files wherever the program was started from.
                      BadFile{"empty save folder", R"({"saveDir": ""})"},
                      BadFile{"relative save folder", R"({"saveDir": "Downloads/Tolka"})"}),
    [](const auto& info) {
      std::string name = info.param.what;
      // GoogleTest allows only letters, digits and underscores in these names, so "not UTF-8"
      // becomes "not_UTF_8". Names must still differ after the replacement. The cast matters
      // because isalnum is undefined for negative char values.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(Settings, MissingFileGivesDefaultsAndSavingWritesTheExactText) {
  TempDir dir;
  // The folder "nested" does not exist yet, so saving has to create it as well.
  const fs::path file = dir / "nested" / "settings.json";
  Settings settings = Settings::load(file, absolute("home/ann/Downloads/Tolka"));
  EXPECT_EQ(settings.saveDir, absolute("home/ann/Downloads/Tolka"));
  EXPECT_FALSE(fs::exists(file)) << "loading writes nothing";

  settings.saveDir = absolute("home/ann/Bilder/Telefon \"1\"");
  settings.firewallExplained = true;
  settings.save();
  EXPECT_EQ(readFile(file),
            "{\n  \"saveDir\": " + jsonText(absolute("home/ann/Bilder/Telefon \"1\"")) + ",\n  \"firewallExplained\": true,\n"
            "  \"guideSeen\": false,\n  \"startWithWindows\": true\n}");
  // Saving goes through a temporary file beside the real one, and none may be left after a
  // success.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

  // A different default is given here, so an equal save folder can only have come from the file.
  const Settings again = Settings::load(file, absolute("elsewhere"));
  EXPECT_EQ(again.saveDir, settings.saveDir);
  EXPECT_TRUE(again.firewallExplained);
  EXPECT_FALSE(again.guideSeen);
  EXPECT_TRUE(again.startWithWindows);
}

TEST(Settings, KeepsGoodMembersBesideBadOnesAndIgnoresUnknownOnes) {
  TempDir dir;
  // Each member is judged by itself. The text "true" is not a boolean, so guideSeen falls back to
  // false, while the folder and startWithWindows beside it are kept. The latter is false here
  // because its default is true, which shows that it was really read.
  writeFileAtomic(dir / "settings.json",
                  R"({"saveDir": )" + jsonText(absolute("data/Tolka")) +
                      R"(, "guideSeen": "true", "startWithWindows": false, "theme": "dark"})");
  const Settings settings = Settings::load(dir / "settings.json", absolute("default"));
  EXPECT_EQ(settings.saveDir, absolute("data/Tolka"));
  EXPECT_FALSE(settings.guideSeen);
  EXPECT_FALSE(settings.startWithWindows);
  // Saving writes the known members only, so a member such as "theme" is gone afterwards.
  settings.save();
  EXPECT_EQ(readFile(dir / "settings.json").find("theme"), std::string::npos);
}

TEST(Settings, FailedSaveKeepsTheOldFileAndReportsTheError) {
  TempDir dir;
  writeFileAtomic(dir / "settings.json", R"({"saveDir": "/kept"})");
  Settings settings = Settings::load(dir / "settings.json", "/default");
  settings.saveDir = "/new";
  fs::create_directory(dir / "settings.json.tmp");  // the temporary file cannot be made
  // The error comes before the real file is touched, so the old text can still be read whole.
  EXPECT_THROW(settings.save(), fs::filesystem_error);
  EXPECT_EQ(readFile(dir / "settings.json"), R"({"saveDir": "/kept"})");
}

TEST(Environment, VariablesAreReadAtEveryUse) {
  ScopedEnvironment env;
  env.set("TOLKA_LOOPBACK", "1");
  EXPECT_TRUE(loopbackOnly());
  // Only the exact text "1" switches loopback on; surrounding spaces, longer numbers and words do
  // not.
  for (const char* other : {"true", "0", "", " 1", "11"}) {
    env.set("TOLKA_LOOPBACK", other);
    EXPECT_FALSE(loopbackOnly()) << '"' << other << '"';
  }
  env.set("TOLKA_LOOPBACK", std::nullopt);
  EXPECT_FALSE(loopbackOnly());

  TempDir dir;
  env.set("TOLKA_HOME", (dir / "home").string());
  EXPECT_TRUE(tolkaHomeSet());
  EXPECT_EQ(dataFolder(), dir / "home");
  EXPECT_TRUE(fs::is_directory(dir / "home")) << "the data folder is created";
  EXPECT_EQ(defaultSaveDir(), dir / "home" / "Tolka");
  env.set("TOLKA_HOME", std::nullopt);
  EXPECT_FALSE(tolkaHomeSet());
}

}  // namespace
}  // namespace tolka::desktop
