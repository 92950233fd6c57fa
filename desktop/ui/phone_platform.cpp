#include "desktop/ui/phone_platform.h"

namespace tolka::ui {

namespace {

// "ios-browser", "android-browser", or "browser" when the page could not tell which phone it runs on.
bool inBrowser(const std::string& platform) { return platform == "browser" || platform.ends_with("-browser"); }

}  // namespace

Icon platformIcon(const std::string& platform) {
  if (platform == "ios" || platform == "ios-browser") return Icon::phoneIphone;
  if (platform == "android" || platform == "android-browser") return Icon::phoneAndroid;
  if (platform == "cli") return Icon::terminal;
  return Icon::devices;
}

std::string openToReceive(const std::string& name, const std::string& platform) {
  return (inBrowser(platform) ? "Open the Tolka page on " : "Open Tolka on ") + name + " to receive";
}

}  // namespace tolka::ui
