#include "shared_ui/logo.h"
#include "shared_ui/theme.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace tolka::test {
namespace {

TEST(Theme, StyleSheetNamesEveryRoleByItsColour) {
  const QString sheet = ui::tolkaTheme();
  EXPECT_FALSE(sheet.contains('@')) << "a role was left unreplaced";
  for (const QColor& colour : {ui::palette::accent, ui::palette::onAccent, ui::palette::background, ui::palette::card,
                               ui::palette::raised, ui::palette::outline, ui::palette::text, ui::palette::muted,
                               ui::palette::warning}) {
    EXPECT_TRUE(sheet.contains(colour.name(), Qt::CaseInsensitive)) << colour.name().toStdString();
  }
  EXPECT_EQ(ui::palette::accent.name(), "#2dd4bf");
  EXPECT_EQ(ui::palette::warning.name(), "#fbbf24");
}

TEST(Theme, IconFontDrawsGlyphs) {
  const QPixmap icon = ui::iconPixmap(ui::Icon::qrCode, 32, Qt::white);
  const QImage image = icon.toImage();
  int lit = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) lit += qAlpha(image.pixel(x, y)) > 128;
  }
  // A QR-code glyph covers much of its square; a missing font draws a thin box or nothing.
  EXPECT_GT(lit, 32 * 32 / 5);
}

// The bounding box of the painted pixels.
QRect paintedArea(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST(TolkaMark, IsSquareAtTheShorterSideAndCentred) {
  QImage wide(300, 100, QImage::Format_ARGB32_Premultiplied);
  wide.fill(Qt::transparent);
  {
    QPainter painter(&wide);
    ui::paintTolkaMark(painter, QRectF(0, 0, 300, 100));
  }
  const QRect box = paintedArea(wide);
  // The square is x 100..200; the drawing stays inside it, roughly balanced around its centre.
  EXPECT_GE(box.left(), 100);
  EXPECT_LE(box.right(), 200);
  EXPECT_NEAR(box.center().x(), 150, 12);
  EXPECT_NEAR(box.center().y(), 50, 8);
}

TEST(TolkaMark, ColoursOfLinesSheetAndFold) {
  const QImage mark = ui::renderTolkaMark(200);
  // The middle motion line at y 0.48 between x 0.06 and 0.31.
  EXPECT_EQ(QColor(mark.pixel(36, 96)).name(), ui::palette::accent.name());
  // Inside the sheet, around its centre (0.64, 0.5): a teal between the light and deep ends.
  const QColor sheet = mark.pixel(128, 100);
  EXPECT_GT(sheet.green(), sheet.red());
  EXPECT_GT(sheet.blue(), sheet.red());
  // Nothing at the far left top corner.
  EXPECT_EQ(qAlpha(mark.pixel(2, 2)), 0);
}

TEST(TolkaWordmark, ShrinksToItsSlotButNeverGrows) {
  ui::TolkaWordmark wordmark(26);
  const QSize natural = wordmark.sizeHint();
  wordmark.resize(natural.width() / 2, natural.height());
  EXPECT_NEAR(wordmark.scale(), 0.5, 0.02);

  // In a slot twice its size it keeps its natural size, at the left.
  wordmark.resize(natural * 2);
  EXPECT_DOUBLE_EQ(wordmark.scale(), 1.0);
  QImage image(wordmark.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  wordmark.render(&image);
  const QRect box = paintedArea(image);
  EXPECT_LE(box.left(), 2);
  EXPECT_LE(box.right(), natural.width());
  EXPECT_GT(box.right(), natural.width() * 3 / 4);
}

}  // namespace
}  // namespace tolka::test
