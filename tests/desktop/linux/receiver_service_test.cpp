// The desktop program leaves sign-in to the receiver's user service while that is enabled.
#include "core/files.h"
#include "desktop/platform/linux/receiver_service.h"
#include "desktop/platform/linux/xdg_autostart.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace tolka::desktop {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The lambda reads both folders anew at each call, so every step below changes the disk and asks
// again. The user's folder is passed before the system's.
TEST(ReceiverService, EnabledByALinkInAWantsFolderOfTheUserOrTheSystemUnlessTheUserMasksIt) {
  const TempDir dir;
  const fs::path user = dir / "user", system = dir / "system";
  const fs::path unit = "/usr/lib/systemd/user/tolka-receiver.service";
  const auto enabled = [&] { return userUnitEnabled(receiverServiceName, {user, system}); };
  EXPECT_FALSE(enabled()) << "no folders at all";
  fs::create_directories(user / "default.target.wants");
  // The link points at the receiver's unit but bears another name. It must not count, so the
  // answer goes by the name of the link and not by its target.
  fs::create_symlink(unit, user / "default.target.wants" / "other.service");
  EXPECT_FALSE(enabled()) << "another unit";
  fs::create_symlink(unit, user / "default.target.wants" / receiverServiceName);
  EXPECT_TRUE(enabled()) << "systemctl --user enable";
  fs::remove(user / "default.target.wants" / receiverServiceName);
  fs::create_directories(system / "default.target.wants");
  fs::create_symlink(unit, system / "default.target.wants" / receiverServiceName);
  EXPECT_TRUE(enabled()) << "systemctl --global enable";
  // The system-wide link made above is still there, so a false answer shows that the user's mask
  // outweighs it.
  fs::create_symlink("/dev/null", user / receiverServiceName);
  EXPECT_FALSE(enabled()) << "systemctl --user mask";
}

TEST(ReceiverService, WhileEnabledTheSignInEntryIsLeftOutAndSaysSo) {
  const TempDir dir;
  const fs::path entry = dir / "autostart" / "tolka.desktop";
  bool serviceEnabled = true;
  // The callback captures the flag by reference, so assigning serviceEnabled later changes what
  // the entry sees at its next set().
  XdgAutostart startup(entry, "/usr/bin/tolka", [&] { return serviceEnabled; });
  core::writeFileAtomic(entry, "from before the service");
  startup.set(true);
  EXPECT_FALSE(fs::exists(entry)) << "an entry from before the service is removed";
  EXPECT_TRUE(startup.heldBack());
  serviceEnabled = false;
  // Clearing the flag alone writes nothing that is checked here; the entry is expected back after
  // another set(true).
  startup.set(true);
  EXPECT_TRUE(fs::exists(entry));
  EXPECT_FALSE(startup.heldBack());
  serviceEnabled = true;
  startup.set(false);
  EXPECT_FALSE(startup.heldBack()) << "switched off by the user: nothing is held back";
}

}  // namespace
}  // namespace tolka::desktop
