/*
 * Checks, row by row, which icon and which how-to-receive line a phone's reported platform leads
 * to.
 */
#include "desktop/ui/phone_platform.h"

#include <gtest/gtest.h>

namespace tolka::ui {
namespace {

// The two results are independent: "-browser" keeps the phone's icon but changes app to page,
// plain "browser" has the general icon, and unknown or empty text falls back to that icon and the
// app's wording.
TEST(PhonePlatform, IconAndHowToReceiveByThePlatformThePhoneReported) {
  const struct {
    const char* platform;
    Icon icon;
    const char* toReceive;
  } cases[] = {
      {"ios", Icon::phoneIphone, "Open Tolka on Ann to receive"},
      {"android", Icon::phoneAndroid, "Open Tolka on Ann to receive"},
      {"cli", Icon::terminal, "Open Tolka on Ann to receive"},
      {"ios-browser", Icon::phoneIphone, "Open the Tolka page on Ann to receive"},
      {"android-browser", Icon::phoneAndroid, "Open the Tolka page on Ann to receive"},
      {"browser", Icon::devices, "Open the Tolka page on Ann to receive"},
      {"other", Icon::devices, "Open Tolka on Ann to receive"},
      {"", Icon::devices, "Open Tolka on Ann to receive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    EXPECT_EQ(platformIcon(c.platform), c.icon);
    EXPECT_EQ(openToReceive("Ann", c.platform), c.toReceive);
  }
}

}  // namespace
}  // namespace tolka::ui
