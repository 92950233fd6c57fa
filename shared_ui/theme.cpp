/*
 * Turns the palette colours into an application-wide style sheet and QPalette, and supplies the
 * helpers that make widgets fit them. Rules in the sheet select widgets by dynamic properties such
 * as role, surface and textStyle, which setStyleRole sets and makes effective. Icons are glyphs of
 * a font that loadIconFont has to register first; labels, pixmaps and button icons all draw them
 * through iconFont and iconText. The icon family and the animation switch are shared by the whole
 * process.
 */
#include "shared_ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

namespace tolka::ui {

namespace {

// Empty until loadIconFont succeeds. Fonts made by iconFont before then do not pick up the family
// later.
QString iconFamily;
bool animationsEnabled = true;

}  // namespace

// Opaque colours become #rrggbb. That form has no alpha, so others are written as rgba with alpha
// from 0 to 255, half transparent being 128.
QString css(const QColor& colour) {
  if (colour.alpha() == 255) return colour.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alpha());
}

QString tolkaTheme() {
  using namespace palette;
  // Names starting with @ are placeholders, filled in below. Segments and line edits carry a
  // transparent 2px border at rest, so gaining focus only recolours it and does not move the
  // content.
  QString sheet = QStringLiteral(R"(
QWidget { color: @text; background: transparent; font-size: 14px; }
QWidget#window, QDialog { background: @background; }
QFrame[surface="card"] { background: @card; border: 1px solid @outline; border-radius: 20px; }
QFrame[surface="dialog"] { background: @card; border-radius: 24px; }
QFrame[surface="sidebar"] { background: @card; }
QFrame[surface="divider"] { background: @outline; border: none; min-width: 1px; min-height: 1px; }
QFrame[surface="snack"] { background: @raised; border-radius: 14px; }
QFrame[surface="banner"] { background: @card; border: 1px solid @warning; border-radius: 20px; }
QLabel[textStyle="smallHeadline"] { font-size: 24px; font-weight: 700; }
QLabel[textStyle="largeTitle"] { font-size: 22px; font-weight: 600; }
QLabel[textStyle="mediumTitle"] { font-size: 16px; font-weight: 600; }
QLabel[textStyle="bodyLarge"] { font-size: 16px; }
QLabel[textStyle="muted"] { color: @muted; }
QLabel[textStyle="small"] { color: @muted; font-size: 12px; }
QPushButton { border: none; font-weight: 600; }
QPushButton[role="primary"] { background: @accent; color: @onAccent; min-height: 52px; border-radius: 14px;
  font-size: 16px; padding: 0 24px; }
QPushButton[role="primary"]:hover { background: @accentLight; }
QPushButton[role="primary"]:disabled { background: @raised; color: @muted; }
QPushButton[role="secondary"] { background: transparent; color: @text; border: 1px solid @outline;
  min-height: 48px; border-radius: 14px; font-size: 15px; padding: 0 20px; }
QPushButton[role="secondary"]:hover { background: @raised; }
QPushButton[role="quiet"] { background: transparent; color: @accent; font-size: 15px; padding: 8px 12px;
  border-radius: 14px; }
QPushButton[role="quiet"]:hover { background: @raised; }
QPushButton[role="icon"] { background: transparent; color: @muted; border-radius: 18px; min-width: 36px;
  min-height: 36px; }
QPushButton[role="icon"]:hover { background: @raised; color: @text; }
QPushButton[role="option"] { background: transparent; text-align: left; padding: 10px 16px; border-radius: 14px;
  font-size: 16px; font-weight: 400; }
QPushButton[role="option"]:hover { background: @raised; }
QFrame[surface="segments"] { background: @raised; border: none; border-radius: 12px; }
QPushButton[role="segment"] { background: transparent; color: @muted; border: 2px solid transparent;
  border-radius: 9px; min-height: 32px; padding: 0 14px; font-size: 14px; }
QPushButton[role="segment"]:hover { color: @text; }
QPushButton[role="segment"]:checked { background: @accent; color: @onAccent; }
QPushButton[role="segment"]:focus { border-color: @text; }
QPushButton:focus { outline: none; }
QMenu { background: @raised; border: 1px solid @outline; border-radius: 14px; padding: 6px 0; }
QMenu::item { padding: 8px 24px; color: @text; background: transparent; }
QMenu::item:selected { background: @outline; }
QMenu::separator { height: 1px; background: @outline; margin: 6px 0; }
QLineEdit { background: @raised; border: none; border-bottom: 2px solid transparent; border-radius: 4px;
  padding: 10px 12px; color: @text; selection-background-color: @accentDeep; }
QLineEdit:focus { border-bottom: 2px solid @accent; }
QProgressBar { background: @raised; border: none; border-radius: 3px; max-height: 6px; min-height: 6px;
  text-align: center; color: transparent; }
QProgressBar::chunk { background: @accent; border-radius: 3px; }
QToolTip { background: @raised; color: @text; border: none; border-radius: 8px; padding: 6px 8px; }
QScrollArea { border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @outline; border-radius: 3px; min-height: 40px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)");
  // Every placeholder used in the sheet needs a row here; one without stays in the text as it is,
  // which is no valid colour. The order of the rows is the order of replacement.
  const std::pair<const char*, QColor> roles[] = {
      {"@accentLight", accentLight}, {"@accentDeep", accentDeep}, {"@accent", accent},
      {"@onAccent", onAccent},       {"@background", background}, {"@card", card},
      {"@raised", raised},           {"@outline", outline},       {"@text", text},
      {"@muted", muted},             {"@error", error},           {"@warning", warning}};
  // Longer names first, so "@accent" never eats the start of "@accentLight".
  for (const auto& [name, colour] : roles) sheet.replace(QLatin1String(name), css(colour));
  return sheet;
}

// Needs an existing QApplication. The palette serves what is drawn from palette roles instead of
// sheet rules, such as placeholder text.
void applyTolkaTheme() {
  using namespace palette;
  QPalette colours;
  colours.setColor(QPalette::Window, background);
  colours.setColor(QPalette::WindowText, text);
  colours.setColor(QPalette::Base, raised);
  colours.setColor(QPalette::AlternateBase, card);
  colours.setColor(QPalette::Text, text);
  colours.setColor(QPalette::Button, raised);
  colours.setColor(QPalette::ButtonText, text);
  colours.setColor(QPalette::Highlight, accent);
  colours.setColor(QPalette::HighlightedText, onAccent);
  colours.setColor(QPalette::ToolTipBase, raised);
  colours.setColor(QPalette::ToolTipText, text);
  colours.setColor(QPalette::PlaceholderText, muted);
  // Setting a role without a group, as above, writes it for all groups, so the disabled colours
  // must come after.
  colours.setColor(QPalette::Disabled, QPalette::Text, muted);
  colours.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
  QApplication::setPalette(colours);
  qApp->setStyleSheet(tolkaTheme());
}

// False when the file cannot be registered or holds no family; a family loaded earlier then stays
// in use. Only the first family of the file is kept.
bool loadIconFont(const QString& file) {
  const int id = QFontDatabase::addApplicationFont(file);
  if (id < 0) return false;
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) return false;
  iconFamily = families.first();
  return true;
}

QFont iconFont(int pixelSize) {
  QFont font(iconFamily);
  font.setPixelSize(pixelSize);
  // Without this, Qt could take a glyph the icon font lacks from some other font and show an
  // unrelated character.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

// The enum value is the glyph's code point. It has to fit one UTF-16 unit, as no surrogate pair is
// built.
QString iconText(Icon icon) { return QString(QChar(static_cast<char16_t>(icon))); }

QLabel* iconLabel(Icon icon, int pixelSize, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Marked before it has a text: a screen reader's view of a label is made on its first change.
  label->setProperty("iconGlyph", true);
  label->setText(iconText(icon));
  label->setFont(iconFont(pixelSize));
  // The application sheet sets 14px and the text colour on every QWidget, which would win over
  // setFont: a 20px icon would come out at 14. The label's own sheet overrides both, while the
  // family still comes from setFont.
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(css(colour)).arg(pixelSize));
  label->setFixedSize(pixelSize, pixelSize);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// A widget that never had the property set yields an invalid variant, which reads as false.
bool isIconGlyph(const QWidget* widget) { return widget->property("iconGlyph").toBool(); }

void setTextStyle(QLabel* label, TextStyle style) {
  // Indexed by the enum's value, so the names must stay in the order of TextStyle and match the
  // textStyle selectors in the sheet.
  static constexpr const char* names[] = {"smallHeadline", "largeTitle", "mediumTitle", "bodyLarge", "muted", "small"};
  if (style == TextStyle::smallHeadline) {
    QFont font = label->font();
    // The sheet's rule for this style gives size and weight but no letter spacing, so that is set
    // on the font.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    label->setFont(font);
  }
  setStyleRole(label, "textStyle", QString::fromLatin1(names[static_cast<int>(style)]));
}

QLabel* wrappedLabel(const QString& text, TextStyle style) {
  // Created without a parent: the caller owns it until a layout or parent widget takes it.
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  setTextStyle(label, style);
  return label;
}

QPixmap iconPixmap(Icon icon, int pixelSize, const QColor& colour) {
  QPixmap pixmap(pixelSize, pixelSize);
  // A new pixmap's content is undefined, so it is cleared to keep the area around the glyph
  // transparent.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setFont(iconFont(pixelSize));
  painter.setPen(colour);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, iconText(icon));
  return pixmap;
}

void setLabelIcon(QPushButton* button, Icon icon, const QColor& colour) {
  constexpr int size = 20;
  // Qt puts 4 between a button's icon and its text: the pixmap brings the other 4.
  constexpr int padding = 4;
  // Makes a 24 by 20 pixmap with the glyph in the left 20 and the rest transparent. With Qt's own
  // 4, the text starts 8 after the icon.
  const auto padded = [&](const QColor& drawn) {
    QPixmap pixmap(size + padding, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.drawPixmap(0, 0, iconPixmap(icon, size, drawn));
    return pixmap;
  };
  QIcon shown;
  shown.addPixmap(padded(colour), QIcon::Normal);
  // Without a pixmap for the disabled state, Qt would derive one from the normal pixmap; this one
  // uses the theme's muted colour.
  shown.addPixmap(padded(palette::muted), QIcon::Disabled);
  button->setIcon(shown);
  // Has to cover the padding too: at 20 wide, Qt would scale the whole 24 wide pixmap down, glyph
  // included.
  button->setIconSize(QSize(size + padding, size));
}

// With animations off every duration becomes 0, which makes a Qt animation jump to its end value
// on start. The switch is read at each call, so durations handed out earlier keep their value.
int animationDuration(int milliseconds) { return animationsEnabled ? milliseconds : 0; }

void setAnimationsEnabled(bool enabled) { animationsEnabled = enabled; }

void setStyleRole(QWidget* widget, const char* property, const QString& value) {
  widget->setProperty(property, value);
  // Qt does not match property selectors again when a dynamic property changes. Unpolishing and
  // polishing makes it do so, and must follow setProperty, or the old value would be matched.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace tolka::ui
