/*
 * Draws the mark as vector shapes and uses that one painter everywhere: for images, icons, the
 * mark widget and the wordmark. Shapes are laid out in a unit square and scaled to the target, so
 * proportions hold at any size. The wordmark measures itself at full size first, then shrinks
 * painter and content together when its slot is smaller.
 */
#include "shared_ui/logo.h"

#include "shared_ui/theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolka::ui {

namespace {

// At text size 26 the mark is 35.1 wide and the gap 7.8; other sizes keep the same ratio.
constexpr qreal markInWordmark = 35.1 / 26;  // edge of the mark per unit of text size
constexpr qreal gapInWordmark = 7.8 / 26;

// Linear per channel: amount 0 gives from, 1 gives to. Alpha is not carried over, so the result is
// opaque.
QColor mix(const QColor& from, const QColor& to, qreal amount) {
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                          from.greenF() + (to.greenF() - from.greenF()) * amount,
                          from.blueF() + (to.blueF() - from.blueF()) * amount);
}

// A quarter circle of the given radius around centre, clockwise on screen from startDegrees.
void cornerArc(QPainterPath& path, QPointF centre, qreal radius, qreal startDegrees) {
  path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startDegrees, -90);
}

}  // namespace

void paintTolkaMark(QPainter& painter, const QRectF& area) {
  const qreal side = std::min(area.width(), area.height());
  // An empty area has nothing to show, and a scale of zero could not be inverted.
  if (side <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // An area of 100 by 60 gives side 60 and a shift of 20 to the right. After the scale below, all
  // coordinates and pen widths are fractions of the side.
  painter.translate(area.x() + (area.width() - side) / 2, area.y() + (area.height() - side) / 2);
  painter.scale(side, side);

  QPen lines(palette::accent, 0.062, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(lines);
  painter.drawLine(QPointF(0.17, 0.33), QPointF(0.33, 0.33));
  painter.drawLine(QPointF(0.06, 0.48), QPointF(0.31, 0.48));
  painter.drawLine(QPointF(0.12, 0.63), QPointF(0.33, 0.63));

  // The origin moves to the middle of the sheet, so the turn is about its centre and the sheet
  // spans ±0.21 by ±0.28.
  painter.translate(0.64, 0.5);
  painter.rotate(18);
  painter.setPen(Qt::NoPen);

  constexpr qreal r = 0.055;
  QPainterPath sheet(QPointF(-0.155, -0.28));
  sheet.lineTo(0.05, -0.28);
  // The slanted edge cuts off the top right corner; the fold drawn later fills part of the sheet
  // beneath this cut.
  sheet.lineTo(0.21, -0.12);
  sheet.lineTo(0.21, 0.225);
  // Each line must end where the next arc starts, or arcTo adds a joining line. Here 0.155 + r =
  // 0.21, the right edge.
  cornerArc(sheet, {0.155, 0.225}, r, 0);
  sheet.lineTo(-0.155, 0.28);
  cornerArc(sheet, {-0.155, 0.225}, r, -90);
  sheet.lineTo(-0.21, -0.225);
  cornerArc(sheet, {-0.155, -0.225}, r, 180);
  sheet.closeSubpath();
  QLinearGradient fill(QPointF(-0.21, -0.28), QPointF(0.21, 0.28));
  fill.setColorAt(0, mix(palette::accent, palette::accentLight, 0.35));
  fill.setColorAt(1, mix(palette::accent, palette::accentDeep, 0.45));
  painter.fillPath(sheet, fill);

  QPainterPath fold(QPointF(0.05, -0.28));
  fold.lineTo(0.05, -0.14);
  fold.quadTo(QPointF(0.05, -0.12), QPointF(0.07, -0.12));
  fold.lineTo(0.21, -0.12);
  fold.closeSubpath();
  painter.fillPath(fold, palette::accentLight);
  painter.restore();
}

QImage renderTolkaMark(int edge) {
  QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before painting.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintTolkaMark(painter, QRectF(0, 0, edge, edge));
  return image;
}

QIcon tolkaIcon() {
  QIcon icon;
  // Each size is drawn afresh from the shapes, not scaled from a larger one.
  for (const int edge : {16, 20, 24, 32, 40, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(renderTolkaMark(edge)));
  return icon;
}

QIcon tolkaThemedIcon() { return QIcon::fromTheme(QString::fromLatin1(tolkaAppId), tolkaIcon()); }

TolkaMark::TolkaMark(qreal edge, QWidget* parent) : QWidget(parent), edge_(edge) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
}

// Rounded up to whole pixels: an edge of 35.1 makes a widget of 36, and the mark fills it.
QSize TolkaMark::sizeHint() const { return QSize(qCeil(edge_), qCeil(edge_)); }

void TolkaMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintTolkaMark(painter, rect());
}

TolkaWordmark::TolkaWordmark(qreal textSize, QWidget* parent) : QWidget(parent), textSize_(textSize) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The name is painted, not held in a label, so assistive tools need it given here.
  setAccessibleName(QStringLiteral("Tolka"));
}

QFont TolkaWordmark::textFont() const {
  QFont font = this->font();
  font.setPixelSize(qRound(textSize_));
  font.setBold(true);
  // Spacing grows with the text: -0.52 at size 26, -0.26 at 13.
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.52 * textSize_ / 26);
  return font;
}

QSizeF TolkaWordmark::naturalSize() const {
  const QFontMetricsF metrics(textFont());
  const qreal mark = markInWordmark * textSize_;
  const qreal width = mark + gapInWordmark * textSize_ + metrics.horizontalAdvance(QStringLiteral("Tolka"));
  return {width, std::max(mark, textSize_)};
}

// toSize rounds to nearest, so 35.1 would become 35 and force a slight shrink; the extra pixel
// prevents that.
QSize TolkaWordmark::sizeHint() const { return naturalSize().toSize() + QSize(1, 1); }

// Zero width lets a layout squeeze the wordmark; scale() then shrinks the drawing to fit.
QSize TolkaWordmark::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

qreal TolkaWordmark::scale() const {
  const QSizeF natural = naturalSize();
  return std::min({1.0, width() / natural.width(), height() / natural.height()});
}

void TolkaWordmark::paintEvent(QPaintEvent*) {
  const QSizeF natural = naturalSize();
  const qreal factor = scale();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Shifted before scaling, so the offset is in widget pixels. Below the scale, everything uses
  // natural coordinates.
  painter.translate(0, (height() - natural.height() * factor) / 2);
  painter.scale(factor, factor);
  const qreal mark = markInWordmark * textSize_;
  paintTolkaMark(painter, QRectF(0, (natural.height() - mark) / 2, mark, mark));
  painter.setFont(textFont());
  painter.setPen(palette::text);
  // Line height 1.0: the text box is exactly the text size, centred on the mark.
  const QRectF textBox(mark + gapInWordmark * textSize_, (natural.height() - textSize_) / 2,
                       natural.width() - mark - gapInWordmark * textSize_, textSize_);
  // The box is only as high as the text size, which a font's line may exceed, so clipping is
  // turned off.
  painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, QStringLiteral("Tolka"));
}

}  // namespace tolka::ui
