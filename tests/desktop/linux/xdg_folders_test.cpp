// Where the data and the received files go on Linux, and the XDG autostart entry.
#include "core/files.h"
#include "desktop/platform/linux/xdg_autostart.h"
#include "desktop/settings.h"
#include "desktop/startup.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace tolka::desktop {
namespace {

namespace fs = std::filesystem;
using core::readFile;
using core::writeFileAtomic;
using test::TempDir;
using test::ScopedEnvironment;

TEST(Environment, EmptyTolkaHomeCountsAsUnset) {
  TempDir dir;
  ScopedEnvironment env;
  // XDG_CONFIG_HOME points at a folder that was never made, so the user-dirs.dirs of whoever runs
  // the test cannot change the expected save folder.
  env.set("TOLKA_HOME", "").set("HOME", dir.path().string()).set("XDG_DATA_HOME", std::nullopt);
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
  // The save folder is worked out at each call: first the home folder itself, then Downloads as
  // soon as it exists.
  EXPECT_EQ(defaultSaveDir(), dir / "Downloads" / "Tolka");
  // The configured folder wins over the existing Downloads, with $HOME replaced by its value.
  // Herunterladen itself is never created here, so the setting counts even while its folder is
  // missing.
  writeFileAtomic(dir / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n");
  EXPECT_EQ(defaultSaveDir(), dir / "Herunterladen" / "Tolka");
}

TEST(XdgAutostart, WritesAQuotedHiddenStartAndRemovesIt) {
  TempDir dir;
  const fs::path entry = dir / "autostart" / "tolka.desktop";
  // Without the C++ escapes the path reads /opt/My Apps/tolka "$x"\bin%1, which has a space and
  // each of the characters that an Exec line must escape here.
  XdgAutostart startup(entry, "/opt/My Apps/tolka \"$x\"\\bin%1");
  startup.set(false);
  EXPECT_FALSE(fs::exists(entry)) << "removing a missing entry passes silently";
  startup.set(true);
  // Exec is escaped twice: quoting puts a backslash before each quote, dollar sign and backslash,
  // then the rules for string values double every backslash. One backslash in the path thus
  // becomes four, and % becomes %% so that %1 is not read as a field code. TryExec is a plain
  // string without quoting, so its backslash is only doubled and its % stays single.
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
  // A file at the launcher's place is not enough: it has to lead to this very program, or sign-in
  // would start something else.
  writeFileAtomic(dir / "usr" / "bin" / "tolka", "another program");
  EXPECT_EQ(XdgAutostart::launcherOf(program), program) << "a launcher of another program";
  fs::remove(dir / "usr" / "bin" / "tolka");
  // The target is relative to the link's own folder, so from usr/bin it leads to
  // usr/lib/tolka/tolka_desktop. The launcher's own path is expected back, not the resolved one.
  fs::create_symlink("../lib/tolka/tolka_desktop", dir / "usr" / "bin" / "tolka");
  EXPECT_EQ(XdgAutostart::launcherOf(program), dir / "usr" / "bin" / "tolka");
}

TEST(XdgAutostart, UnwritableFolderPassesSilently) {
  TempDir dir;
  // A plain file in the folder's place makes creating the entry fail for root as well, whom
  // missing write permission would not stop.
  writeFileAtomic(dir / "autostart", "a file where the folder should be");
  XdgAutostart startup(dir / "autostart" / "tolka.desktop", "/usr/bin/tolka");
  EXPECT_NO_THROW(startup.set(true));
  EXPECT_NO_THROW(startup.set(false));
}

TEST(XdgAutostart, NamesTheRunningProgramInTheUsersConfigFolder) {
  ScopedEnvironment env;
  env.set("XDG_CONFIG_HOME", std::nullopt).set("HOME", "/home/ann");
  EXPECT_EQ(XdgAutostart::defaultEntryFile(), "/home/ann/.config/autostart/tolka.desktop");
  env.set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(XdgAutostart::defaultEntryFile(), "/cfg/autostart/tolka.desktop");
  // This holds only while the test program is built under this name.
  EXPECT_EQ(programPath().filename(), "tolka_desktop_tests");
}

}  // namespace
}  // namespace tolka::desktop
