/*
 * Tests the stored settings, the environment variables behind the program's folders, and the Linux
 * autostart entry, mostly against files in a fresh temporary folder. Settings are loaded with a
 * fallback save folder, changed in memory, and reach the disk only through save(), so the tests
 * compare the file's text around that call. The folder functions read the environment when called,
 * so the tests set the variables first and ask afterwards.
 */
#include "desktop/settings.h"

#include "core/files.h"
#include "desktop/platform/linux/xdg_autostart.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.what; }

class SettingsFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(SettingsFiles, GiveTheDefaultsAndAreLeftAloneUntilTheNextSave) {
  TempDir dir;
  writeFileAtomic(dir / "settings.json", GetParam().text);
  Settings settings = Settings::load(dir / "settings.json", dir / "Default");
  EXPECT_EQ(settings.saveDir, dir / "Default");
  EXPECT_FALSE(settings.firewallExplained);
  EXPECT_FALSE(settings.guideSeen);
  EXPECT_TRUE(settings.startWithWindows);
  // Loading must not repair or rewrite the file, so a text that could still be mended by hand
  // survives.
  EXPECT_EQ(readFile(dir / "settings.json"), GetParam().text);

  settings.guideSeen = true;
  settings.save();
  // No value is taken from the bad file, so the text is the same for each case: the defaults plus
  // the one change. The save folder goes in unescaped, so the temporary path must hold no quotes
  // or backslashes.
  const std::string expected = "{\n  \"saveDir\": \"" + (dir / "Default").string() +
                               "\",\n  \"firewallExplained\": false,\n  \"guideSeen\": true,\n"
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
      // Test names allow only letters, digits and underscores, so "not UTF-8" becomes not_UTF_8.
      // The cast keeps isalnum within its defined range where char is signed.
      std::string name = info.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(Settings, MissingFileGivesDefaultsAndSavingWritesTheExactText) {
  TempDir dir;
  // The folder nested does not exist yet, so save() has to create it.
  const fs::path file = dir / "nested" / "settings.json";
  Settings settings = Settings::load(file, "/home/ann/Downloads/Tolka");
  EXPECT_EQ(settings.saveDir, "/home/ann/Downloads/Tolka");
  EXPECT_FALSE(fs::exists(file)) << "loading writes nothing";

  settings.saveDir = "/home/ann/Bilder/\"Telefon\"";
  settings.firewallExplained = true;
  settings.save();
  EXPECT_EQ(readFile(file),
            "{\n  \"saveDir\": \"/home/ann/Bilder/\\\"Telefon\\\"\",\n  \"firewallExplained\": true,\n"
            "  \"guideSeen\": false,\n  \"startWithWindows\": true\n}");
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

  // The fallback differs from the first load, so an equal saveDir can only have come from the
  // file.
  const Settings again = Settings::load(file, "/elsewhere");
  EXPECT_EQ(again.saveDir, settings.saveDir);
  EXPECT_TRUE(again.firewallExplained);
  EXPECT_FALSE(again.guideSeen);
  EXPECT_TRUE(again.startWithWindows);
}

TEST(Settings, KeepsGoodMembersBesideBadOnesAndIgnoresUnknownOnes) {
  TempDir dir;
  // guideSeen is the text "true" and not a boolean, so it falls back to false while the valid
  // members beside it are kept. The unknown theme is gone after the next save.
  writeFileAtomic(dir / "settings.json",
                  R"({"saveDir": "/data/Tolka", "guideSeen": "true", "startWithWindows": false, "theme": "dark"})");
  const Settings settings = Settings::load(dir / "settings.json", "/default");
  EXPECT_EQ(settings.saveDir, "/data/Tolka");
  EXPECT_FALSE(settings.guideSeen);
  EXPECT_FALSE(settings.startWithWindows);
  settings.save();
  EXPECT_EQ(readFile(dir / "settings.json").find("theme"), std::string::npos);
}

TEST(Settings, FailedSaveKeepsTheOldFileAndReportsTheError) {
  TempDir dir;
  writeFileAtomic(dir / "settings.json", R"({"saveDir": "/kept"})");
  Settings settings = Settings::load(dir / "settings.json", "/default");
  settings.saveDir = "/new";
  // A directory under that name stops even root, whom file permissions would not. The new text has
  // to go to the temporary file first, so a failure there leaves settings.json untouched.
  fs::create_directory(dir / "settings.json.tmp");  // the temporary file cannot be made
  EXPECT_THROW(settings.save(), fs::filesystem_error);
  EXPECT_EQ(readFile(dir / "settings.json"), R"({"saveDir": "/kept"})");
}

TEST(Environment, VariablesAreReadAtEveryUse) {
  ScopedEnvironment env;
  env.set("TOLKA_LOOPBACK", "1");
  EXPECT_TRUE(loopbackOnly());
  // Only the exact text 1 switches it on; a leading space or a further digit is not tolerated.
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

TEST(Environment, EmptyTolkaHomeCountsAsUnset) {
  TempDir dir;
  ScopedEnvironment env;
  env.set("TOLKA_HOME", "").set("HOME", dir.path().string()).set("XDG_DATA_HOME", std::nullopt);
  // Clearing USERPROFILE and moving XDG_CONFIG_HOME into the temporary folder keeps the settings
  // of the machine running the test out of the answers.
  env.set("XDG_CONFIG_HOME", (dir / "config").string()).set("USERPROFILE", std::nullopt);
  EXPECT_FALSE(tolkaHomeSet());
  EXPECT_EQ(dataFolder(), dir / ".local" / "share" / "Tolka" / "Tolka");
  EXPECT_EQ(defaultSaveDir(), dir / "Tolka");
}

TEST(Environment, WithoutTolkaHomeFoldersFollowTheDesktopConventions) {
  TempDir dir;
  ScopedEnvironment env;
  env.set("TOLKA_HOME", std::nullopt).set("HOME", dir.path().string()).set("XDG_DATA_HOME", std::nullopt);
  env.set("XDG_CONFIG_HOME", (dir / "config").string()).set("USERPROFILE", std::nullopt);
  EXPECT_EQ(dataFolder(), dir / ".local" / "share" / "Tolka" / "Tolka");
  EXPECT_EQ(defaultSaveDir(), dir / "Tolka") << "no Downloads folder yet";
  fs::create_directory(dir / "Downloads");
  EXPECT_EQ(defaultSaveDir(), dir / "Downloads" / "Tolka");
  // This entry wins over the existing Downloads folder, with $HOME expanded, even though
  // Herunterladen itself was never created.
  writeFileAtomic(dir / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n");
  EXPECT_EQ(defaultSaveDir(), dir / "Herunterladen" / "Tolka");
}

TEST(XdgAutostart, WritesAQuotedHiddenStartAndRemovesIt) {
  TempDir dir;
  const fs::path entry = dir / "autostart" / "tolka.desktop";
  XdgAutostart startup(entry, "/opt/My Apps/tolka \"$x\"\\bin%1");
  startup.set(false);
  EXPECT_FALSE(fs::exists(entry)) << "removing a missing entry passes silently";
  startup.set(true);
  // Exec is escaped twice. Quoting puts a backslash before quote, dollar and backslash, then the
  // entry's string rules double each backslash, so a quote becomes two backslashes and a quote,
  // and one backslash becomes four. The percent sign is doubled because Exec uses it for field
  // codes. TryExec is a plain path: no quotes around it, only the backslash doubled, and %1 left
  // alone.
  EXPECT_EQ(readFile(entry),
            "[Desktop Entry]\nType=Application\nName=Tolka\n"
            "Exec=\"/opt/My Apps/tolka \\\\\"\\\\$x\\\\\"\\\\\\\\bin%%1\" --hidden\n"
            "TryExec=/opt/My Apps/tolka \"$x\"\\\\bin%1\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  startup.set(false);
  EXPECT_FALSE(fs::exists(entry));
}

// An installed program is started through its launcher; a program in a build folder, or one the
// launcher does not lead to, is started itself.
TEST(XdgAutostart, StartsAnInstalledProgramThroughItsLauncher) {
  TempDir dir;
  const fs::path program = dir / "usr" / "lib" / "tolka" / "tolka_desktop";
  writeFileAtomic(program, "the program");
  EXPECT_EQ(XdgAutostart::launcherOf(program), program) << "no launcher";
  fs::create_directories(dir / "usr" / "bin");
  writeFileAtomic(dir / "usr" / "bin" / "tolka", "another program");
  EXPECT_EQ(XdgAutostart::launcherOf(program), program) << "a launcher of another program";
  fs::remove(dir / "usr" / "bin" / "tolka");
  // The relative target is resolved from usr/bin and ends at the program. launcherOf returns the
  // link itself, not what it points to. The file of that name had to go first, as create_symlink
  // fails on an existing one.
  fs::create_symlink("../lib/tolka/tolka_desktop", dir / "usr" / "bin" / "tolka");
  EXPECT_EQ(XdgAutostart::launcherOf(program), dir / "usr" / "bin" / "tolka");
}

TEST(XdgAutostart, UnwritableFolderPassesSilently) {
  TempDir dir;
  writeFileAtomic(dir / "autostart", "a file where the folder should be");
  XdgAutostart startup(dir / "autostart" / "tolka.desktop", "/usr/bin/tolka");
  // autostart is a regular file here, so no entry can be made below it, and set() must not let
  // that failure out.
  EXPECT_NO_THROW(startup.set(true));
  EXPECT_NO_THROW(startup.set(false));
}

TEST(XdgAutostart, NamesTheRunningProgramInTheUsersConfigFolder) {
  ScopedEnvironment env;
  env.set("XDG_CONFIG_HOME", std::nullopt).set("HOME", "/home/ann");
  EXPECT_EQ(XdgAutostart::defaultEntryFile(), "/home/ann/.config/autostart/tolka.desktop");
  env.set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(XdgAutostart::defaultEntryFile(), "/cfg/autostart/tolka.desktop");
  // programPath() names the running executable, here the test binary, so renaming that binary
  // breaks this line.
  EXPECT_EQ(programPath().filename(), "tolka_desktop_tests");
}

}  // namespace
}  // namespace tolka::desktop
