#include "desktop/ui/notify.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace tolka::test {
namespace {

TEST(FilesArrivedText, TitleAndBodyRules) {
  const struct {
    std::vector<std::string> files;
    const char* title;
    const char* body;
  } cases[] = {
      {{"photo.jpg"}, "Received photo.jpg from Pixel", "Click to see it in Tolka."},
      {{"a.jpg", "b.jpg"}, "Received 2 files from Pixel", "a.jpg, b.jpg"},
      {{"a.jpg", "b.jpg", "c.jpg"}, "Received 3 files from Pixel", "a.jpg, b.jpg, c.jpg"},
      {{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}, "Received 5 files from Pixel", "a.jpg, b.jpg, c.jpg…"},
  };
  for (const auto& example : cases) {
    const auto text = ui::filesArrivedText("Pixel", example.files);
    EXPECT_EQ(text.title, QString::fromUtf8(example.title));
    EXPECT_EQ(text.body, QString::fromUtf8(example.body));
  }
}

TEST(Notifications, NeverSetUpWithTolkaHome) {
  ScopedEnvironment environment;
  environment.set("TOLKA_HOME", "/tmp/somewhere");
  int focusAsked = 0;
  QSystemTrayIcon trayIcon;
  ui::Notifications notifications([&focusAsked] { return ++focusAsked, false; }, [] {}, trayIcon);
  notifications.setUp();
  EXPECT_FALSE(notifications.enabled());
  notifications.filesArrived("Pixel", {"a.jpg"});
  EXPECT_EQ(focusAsked, 0);
}

}  // namespace
}  // namespace tolka::test
