/*
 * Lays out and paints the tiles by arithmetic alone: columns() and tileSize() follow from the
 * viewport width, and tileRect() turns an index and the scroll value into a place on screen.
 * indexAt() does the reverse for the mouse and menu handlers, which act on the file at that index.
 * The list must be replaced through setFiles(), which also drops remembered indices and recomputes
 * the scroll range. Painting asks the thumbnail cache for the tiles it draws, and its loaded
 * signal triggers another paint.
 */
#include "desktop/ui/file_grid.h"

#include "core/file_kind.h"
#include "core/format.h"
#include "desktop/ui/file_thumbnail.h"
#include "desktop/ui/thumbnails.h"
#include "desktop/ui/when.h"
#include "shared_ui/theme.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace tolka::ui {

namespace {

constexpr double textHeight = 60;  // name and size line under the thumbnail
constexpr double tileRadius = 14;
constexpr int tooltipDelay = 600;

}  // namespace

FileGrid::FileGrid(Thumbnails& thumbnails, Reveal reveal, QWidget* parent)
    : QAbstractScrollArea(parent), thumbnails_(thumbnails), reveal_(std::move(reveal)) {
  setObjectName(QStringLiteral("fileGrid"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, move events come only while a button is held, and hovering would never start
  // the tooltip.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(48);
  verticalScrollBar()->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
                     "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 40px; margin: 0 2px; }"
                     "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                     "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
          .arg(css(palette::outline)));
  // One shot per hover: moving to another tile restarts the wait, so the name shows only after the
  // pointer has stayed on one tile for 600 ms.
  tooltip_.setSingleShot(true);
  tooltip_.setInterval(tooltipDelay);
  connect(&tooltip_, &QTimer::timeout, this, [this] {
    // setFiles() resets hovered_ without stopping the timer, so the timeout can find -1 here.
    if (hovered_ < 0 || hovered_ >= static_cast<int>(files_.size())) return;
    QToolTip::showText(QCursor::pos(), QString::fromStdString(files_[hovered_].name), viewport(),
                       tileRect(hovered_).toAlignedRect());
  });
  // A thumbnail that arrives repaints what is on screen; nothing else asks again.
  connect(&thumbnails_, &Thumbnails::loaded, viewport(), qOverload<>(&QWidget::update));
}

void FileGrid::setFiles(desktop::FileSelection files) {
  files_ = std::move(files);
  // Both are indices into the old list. Clearing them means a press before the change cannot open
  // a different file on release.
  hovered_ = pressed_ = -1;
  updateScrollRange();
  viewport()->update();
}

int FileGrid::columns() const {
  const int width = viewport()->width();
  // The smallest number of columns whose tiles are no wider than maxTileWidth. The added gap makes
  // up for the last column, which has none after it: for a viewport 1000 wide, 1016 / 216 = 4.7
  // rounds up to 5.
  return std::max(1, static_cast<int>(std::ceil(double(width + gap) / double(maxTileWidth + gap))));
}

QSizeF FileGrid::tileSize() const {
  const int count = columns();
  // Shares out what the gaps leave: (1000 - 64) / 5 = 187.2 wide and 234 high. The floor of 1
  // keeps the size, and so the row pitch others divide by, above zero in a collapsed viewport.
  const double width = std::min<double>(maxTileWidth, (viewport()->width() - gap * (count - 1)) / double(count));
  return {std::max(width, 1.0), std::max(width, 1.0) / widthToHeight};
}

double FileGrid::rowPitch() const { return tileSize().height() + gap; }

QRectF FileGrid::tileRect(int index) const {
  const int count = columns();
  const QSizeF size = tileSize();
  const int row = index / count;
  const int column = index % count;
  return {column * (size.width() + gap), row * rowPitch() - verticalScrollBar()->value(), size.width(),
          size.height()};
}

int FileGrid::indexAt(const QPoint& point) const {
  const int count = columns();
  const QSizeF size = tileSize();
  const double y = point.y() + verticalScrollBar()->value();
  // Casting to int rounds toward zero, so a slightly negative coordinate would otherwise count as
  // column or row 0.
  if (point.x() < 0 || y < 0) return -1;
  const int column = static_cast<int>(point.x() / (size.width() + gap));
  const int row = static_cast<int>(y / rowPitch());
  if (column >= count) return -1;
  const int index = row * count + column;
  // The divisions find a cell including its gap; the contains test rejects points in the gap, and
  // the index test the unused end of the last row.
  if (index >= static_cast<int>(files_.size()) || !tileRect(index).contains(point)) return -1;
  return index;
}

void FileGrid::updateScrollRange() {
  const int count = columns();
  const int rows = (static_cast<int>(files_.size()) + count - 1) / count;
  // 23 files in 5 columns make 5 rows. At a pitch of 250 that is 1250, less the gap after the last
  // row, plus 28 of free space at the end: 1262, so a viewport 800 high scrolls from 0 to 462.
  const double height = rows > 0 ? rows * rowPitch() - gap + 28 : 0;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(height)) - viewport()->height()));
}

void FileGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

void FileGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  const int count = columns();
  const double pitch = rowPitch();
  const QRect area = event->rect();
  const double top = verticalScrollBar()->value() + area.top();
  const double bottom = verticalScrollBar()->value() + area.bottom();
  // Only rows touching the area to repaint are visited. Scrolled to 300 with all 800 pixels due
  // and a pitch of 250, that is rows 1 to 4.
  const int firstRow = std::max(0, static_cast<int>(std::floor(top / pitch)));
  const int lastRow = static_cast<int>(std::floor(bottom / pitch));
  painted_ = 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 0; column < count; ++column) {
      const int index = row * count + column;
      if (index >= static_cast<int>(files_.size())) break;
      const QRectF rect = tileRect(index);
      // A skipped tile asks for no thumbnail and is not counted, so after a partial repaint
      // painted_ can be less than what is visible.
      if (!rect.intersects(area)) continue;
      paintTile(painter, files_[index], rect);
      ++painted_;
    }
  }
}

void FileGrid::paintTile(QPainter& painter, const desktop::LibraryFile& file, const QRectF& rect) {
  painter.save();
  QPainterPath clip;
  clip.addRoundedRect(rect, tileRadius, tileRadius);
  painter.setClipPath(clip);
  painter.fillRect(rect, palette::card);
  const QRectF picture(rect.left(), rect.top(), rect.width(), std::max(0.0, rect.height() - textHeight));
  const auto result = thumbnails_.of(file.file, file.modified);
  // Radius 0, because the clip set above already rounds the tile's corners.
  paintFileThumbnail(painter, picture, 0, result.get(), core::fileKindOf(file.name));

  const QRectF text = rect.adjusted(12, picture.height() + 10, -12, -8);
  QFont name = font();
  name.setPixelSize(14);
  name.setWeight(QFont::Medium);
  painter.setFont(name);
  painter.setPen(palette::text);
  const QFontMetrics nameMetrics(name);
  painter.drawText(QRectF(text.left(), text.top(), text.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(QString::fromStdString(file.name), Qt::ElideRight, int(text.width())));
  QFont small = font();
  small.setPixelSize(12);
  painter.setFont(small);
  painter.setPen(palette::muted);
  const QFontMetrics smallMetrics(small);
  const QString line = QString::fromStdString(core::formatBytes(file.size) + " · " + formatWhen(file.modified));
  painter.drawText(QRectF(text.left(), text.top() + nameMetrics.height() + 4, text.width(), smallMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(line, Qt::ElideRight, int(text.width())));
  painter.restore();
}

void FileGrid::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
  QAbstractScrollArea::mousePressEvent(event);
}

void FileGrid::mouseReleaseEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  // A click needs press and release of the left button on the same tile; a press of another button
  // left pressed_ at -1.
  const bool click = event->button() == Qt::LeftButton && index >= 0 && index == pressed_;
  pressed_ = -1;
  if (click) reveal_(files_[index].file, false);
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void FileGrid::mouseMoveEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  if (index != hovered_) {
    hovered_ = index;
    QToolTip::hideText();
    if (index >= 0) {
      tooltip_.start();
    } else {
      tooltip_.stop();
    }
  }
  QAbstractScrollArea::mouseMoveEvent(event);
}

void FileGrid::leaveEvent(QEvent* event) {
  hovered_ = -1;
  tooltip_.stop();
  QAbstractScrollArea::leaveEvent(event);
}

bool FileGrid::viewportEvent(QEvent* event) {
  // Our own timer shows the name; Qt's tooltip event would show it at its own delay.
  if (event->type() == QEvent::ToolTip) return true;
  return QAbstractScrollArea::viewportEvent(event);
}

void FileGrid::contextMenuEvent(QContextMenuEvent* event) {
  // Mouse events of a scroll area arrive in viewport coordinates.
  const int index = indexAt(event->pos());
  if (index < 0) return;
  // Copied, because exec() runs its own event loop, during which setFiles() may replace the list.
  const std::filesystem::path file = files_[index].file;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("fileMenu"));
  menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; max-height: 48px; padding: 0 24px; }"));
  QAction* open = menu.addAction(QStringLiteral("Open"));
  QAction* show = menu.addAction(QStringLiteral("Show in folder"));
  QAction* chosen = menu.exec(event->globalPos());
  // exec() returns null when the menu is dismissed, so neither branch runs.
  if (chosen == open) reveal_(file, false);
  if (chosen == show) reveal_(file, true);
}

}  // namespace tolka::ui
