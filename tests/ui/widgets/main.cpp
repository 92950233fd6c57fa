// The widget tests run offscreen in one application with the theme and the icon font loaded, and
// with animations off so that every change shows at once.
#include "desktop/ui/accessibility.h"
#include "shared_ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  tolka::ui::loadIconFont(QStringLiteral(TOLKA_ICON_FONT_FILE));
  tolka::ui::applyTolkaTheme();
  tolka::ui::setAnimationsEnabled(false);
  tolka::ui::installAccessibility();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
