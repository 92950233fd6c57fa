/*
 * Checks the wording of the notice about received files, and that notifications stay off under
 * TOLKA_HOME. The first test compares pure text from a table; the second builds the notifier with
 * a focus callback that counts its calls.
 */
#include "desktop/ui/notify.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace tolka::test {
namespace {

TEST(FilesArrivedText, TitleAndBodyRules) {
  const struct {
    std::size_t count;
    std::vector<std::string> firstNames;
    const char* title;
    const char* body;
  } cases[] = {
      {1, {"photo.jpg"}, "Received photo.jpg from Pixel", "Click to see it in Tolka."},
      {2, {"a.jpg", "b.jpg"}, "Received 2 files from Pixel", "a.jpg, b.jpg"},
      {3, {"a.jpg", "b.jpg", "c.jpg"}, "Received 3 files from Pixel", "a.jpg, b.jpg, c.jpg"},
      {5, {"a.jpg", "b.jpg", "c.jpg"}, "Received 5 files from Pixel", "a.jpg, b.jpg, c.jpg…"},
  };
  // The count and the names are separate inputs: 5 files with 3 names end in an ellipsis, 3 with 3
  // do not.
  for (const auto& example : cases) {
    const auto text = ui::filesArrivedText({.phoneName = "Pixel", .fileCount = example.count, .firstNames = example.firstNames});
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
  notifications.filesArrived({.phoneName = "Pixel", .fileCount = 1, .firstNames = {"a.jpg"}});
  // Zero calls show that filesArrived() stops before it even asks about focus.
  EXPECT_EQ(focusAsked, 0);
}

}  // namespace
}  // namespace tolka::test
