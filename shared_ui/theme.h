#pragma once
// The one dark theme: palette roles, the application style sheet built from them, and the icon font.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace tolka::ui {

namespace palette {
inline const QColor accent{0x2D, 0xD4, 0xBF};
inline const QColor onAccent{0x03, 0x2B, 0x27};
inline const QColor accentDeep{0x11, 0x9C, 0x8D};
inline const QColor accentLight{0x8D, 0xF0, 0xE1};
inline const QColor background{0x0D, 0x12, 0x14};
inline const QColor card{0x15, 0x1C, 0x1F};
inline const QColor raised{0x1E, 0x27, 0x2B};
inline const QColor outline{0x29, 0x34, 0x3A};
inline const QColor text{0xF1, 0xF5, 0xF6};
inline const QColor muted{0x93, 0xA2, 0xA8};
inline const QColor error{0xF8, 0x71, 0x71};
// Network warnings only.
inline const QColor warning{0xFB, 0xBF, 0x24};
}  // namespace palette

// The style sheet of the whole application. Widgets pick a convention by a dynamic property:
// "role" on buttons (primary, secondary, quiet, segment), "surface" on frames (card, dialog, snack,
// banner, segments), "textStyle" on labels (smallHeadline, mediumTitle, largeTitle, muted, small).
QString tolkaTheme();

// Applies the style sheet, the palette and the default font to the running application.
void applyTolkaTheme();

// Loads the Material Icons font from a file; false when it cannot be read.
bool loadIconFont(const QString& file);

// Material Icons code points used by the screens.
enum class Icon : char16_t {
  apps = 0xe5c3,
  photo = 0xe410,
  movie = 0xe02c,
  description = 0xe873,
  archive = 0xe149,
  insertDriveFile = 0xe24d,
  smartphone = 0xe32c,
  settings = 0xe8b8,
  helpOutline = 0xe8fd,
  qrCode = 0xef6b,
  wifiOff = 0xe648,
  sendToMobile = 0xf05c,
  phoneIphone = 0xe325,
  phoneAndroid = 0xe324,
  close = 0xe5cd,
  contentCopy = 0xe14d,
  check = 0xe5ca,
  checkCircle = 0xe86c,
  terminal = 0xeb8e,
  devices = 0xe1b1,
  restartAlt = 0xf053,
  add = 0xe145,
  wifi = 0xe63e,
  qrCodeScanner = 0xf206,
  arrowForward = 0xe5c8,
  photoLibrary = 0xe413,
  syncAlt = 0xea18,
  folder = 0xe2c7,
  // The files view and the transfer cards.
  search = 0xe8b6,
  searchOff = 0xea76,
  folderOpen = 0xe2c8,
  hourglassEmpty = 0xe88b,
  cancel = 0xe5c9,
  playArrow = 0xe037,
  image = 0xe3f4,
  folderZip = 0xeb2c,
};

QFont iconFont(int pixelSize);
QString iconText(Icon icon);
// A label showing one icon in the given colour. Screen readers are not given its character.
QLabel* iconLabel(Icon icon, int pixelSize, const QColor& colour, QWidget* parent = nullptr);
bool isIconGlyph(const QWidget* widget);

enum class TextStyle { smallHeadline, largeTitle, mediumTitle, bodyLarge, muted, small };
// Gives a label one of the theme's text styles (size, weight, colour and letter spacing).
void setTextStyle(QLabel* label, TextStyle style);

// A word-wrapped label in one of the text styles.
QLabel* wrappedLabel(const QString& text, TextStyle style);

// The glyph of an icon drawn on a transparent square, for buttons and menus.
QPixmap iconPixmap(Icon icon, int pixelSize, const QColor& colour);
// A 20-pixel icon before a button's label, 8 from it; disabled, it takes the muted colour.
void setLabelIcon(QPushButton* button, Icon icon, const QColor& colour);

// Durations of animations; tests turn them off so that every change shows at once.
int animationDuration(int milliseconds);
void setAnimationsEnabled(bool enabled);

// Sets a dynamic style property and re-applies the style sheet to the widget.
void setStyleRole(QWidget* widget, const char* property, const QString& value);

// "#RRGGBB" or "rgba(…)" for use inside style sheets.
QString css(const QColor& colour);

}  // namespace tolka::ui
