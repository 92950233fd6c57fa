/*
 * Shows files as a scrolling grid of tiles, painted by hand on one viewport instead of using a
 * widget per tile. The layout is computed on demand from the viewport width: columns gives
 * tileSize, which gives rowPitch and tileRect, and indexAt turns a point back into a tile.
 * Painting, mouse, keyboard and tooltip all rely on these, so they agree on where a tile is.
 * current_, hovered_ and pressed_ are indices into files_, with -1 for none, and setFiles resets
 * or remaps them when the list changes. Opening a file or showing it in its folder goes out
 * through reveal_.
 */
#include "desktop/ui/file_grid.h"

#include "core/file_kind.h"
#include "core/format.h"
#include "desktop/ui/file_grid_accessible.h"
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
// In milliseconds.
constexpr int tooltipDelay = 600;
constexpr double focusWidth = 2;

}  // namespace

FileGrid::FileGrid(Thumbnails& thumbnails, Reveal reveal, QWidget* parent)
    : QAbstractScrollArea(parent), thumbnails_(thumbnails), reveal_(std::move(reveal)) {
  setObjectName(QStringLiteral("fileGrid"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, moves arrive only while a button is held, and hover would miss the plain
  // pointer.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(48);
  verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the files"));
  verticalScrollBar()->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
                     "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 40px; margin: 0 2px; }"
                     "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                     "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
          .arg(css(palette::outline)));
  tooltip_.setSingleShot(true);
  tooltip_.setInterval(tooltipDelay);
  connect(&tooltip_, &QTimer::timeout, this, [this] {
    if (hovered_ < 0 || hovered_ >= static_cast<int>(files_.size())) return;
    // The rectangle makes Qt hide the tooltip once the pointer leaves this tile.
    QToolTip::showText(QCursor::pos(), QString::fromStdString(files_[hovered_].name), viewport(),
                       tileRect(hovered_).toAlignedRect());
  });
  // The wheel moves the tiles under a pointer that stays put: the tooltip follows the tile now there.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (pointerInside_) hover(indexAt(viewport()->mapFromGlobal(QCursor::pos())));
  });
  // A thumbnail that arrives repaints what is on screen; nothing else asks again.
  connect(&thumbnails_, &Thumbnails::loaded, viewport(), qOverload<>(&QWidget::update));
}

// Keeps the keyboard on the same file by its path, because its index may differ in the new list.
void FileGrid::setFiles(desktop::FileSelection files) {
  std::optional<std::filesystem::path::string_type> currentFile;
  if (current_ >= 0 && current_ < static_cast<int>(files_.size())) currentFile = files_[current_].file;
  files_ = std::move(files);
  ++generation_;
  // A press begun on the old list must not count as a click on whatever tile now has that index.
  pressed_ = -1;
  hover(-1);
  const int count = static_cast<int>(files_.size());
  if (currentFile) {
    int found = -1;
    for (int index = 0; index < count && found < 0; ++index) {
      if (files_[index].file == *currentFile) found = index;
    }
    // A file that went away leaves the keyboard on the tile that took its place.
    current_ = found >= 0 ? found : std::min(current_, count - 1);
  }
  updateScrollRange();
  viewport()->update();
  announceListChanged(*this);
}

// With no current tile, the next key or focus picks the first one in view.
void FileGrid::startAtTop() {
  current_ = -1;
  verticalScrollBar()->setValue(0);
}

// The smallest count whose tiles need not exceed maxTileWidth: n tiles and n - 1 gaps must span
// the viewport, hence the added gap on both sides of the division. If the gap were 16 and the
// maximum 200, a width of 640 would give 656 / 216 = 3.04, so 4 columns of 148.
int FileGrid::columns() const {
  const int width = viewport()->width();
  return std::max(1, static_cast<int>(std::ceil(double(width + gap) / double(maxTileWidth + gap))));
}

// At least one pixel wide, so that a tiny viewport never makes indexAt or rowPitch work with zero
// or negative sizes.
QSizeF FileGrid::tileSize() const {
  const int count = columns();
  const double width = std::min<double>(maxTileWidth, (viewport()->width() - gap * (count - 1)) / double(count));
  return {std::max(width, 1.0), std::max(width, 1.0) / widthToHeight};
}

double FileGrid::rowPitch() const { return tileSize().height() + gap; }

// In viewport coordinates: tiles scrolled off above have a negative top. With 4 columns, index 6
// is row 1, column 2. The index is not checked here.
QRectF FileGrid::tileRect(int index) const {
  const int count = columns();
  const QSizeF size = tileSize();
  const int row = index / count;
  const int column = index % count;
  return {column * (size.width() + gap), row * rowPitch() - verticalScrollBar()->value(), size.width(),
          size.height()};
}

// Finds the cell by division, then checks the tile itself, because a cell includes the gap to its
// right and below; a point in a gap gives -1.
int FileGrid::indexAt(const QPoint& point) const {
  const int count = columns();
  const QSizeF size = tileSize();
  const double y = point.y() + verticalScrollBar()->value();
  // Casting to int rounds towards zero, so a slightly negative point would otherwise land in row
  // or column 0.
  if (point.x() < 0 || y < 0) return -1;
  const int column = static_cast<int>(point.x() / (size.width() + gap));
  const int row = static_cast<int>(y / rowPitch());
  // Beside the last column, row * count + column would name a tile of the next row.
  if (column >= count) return -1;
  const int index = row * count + column;
  if (index >= static_cast<int>(files_.size()) || !tileRect(index).contains(point)) return -1;
  return index;
}

QString FileGrid::detailLine(int index) const {
  const auto& file = files_[index];
  return QString::fromStdString(core::formatBytes(file.size) + " · " + formatWhen(file.modified));
}

void FileGrid::updateScrollRange() {
  const int count = columns();
  // Rounds up: 9 files in 4 columns make (9 + 3) / 4 = 3 rows.
  const int rows = (static_cast<int>(files_.size()) + count - 1) / count;
  // No gap follows the last row; 28 pixels of space do.
  const double height = rows > 0 ? rows * rowPitch() - gap + 28 : 0;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(height)) - viewport()->height()));
}

void FileGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new width can change the column count, and with it the number of rows.
  updateScrollRange();
}

// Visits just the rows that the exposed area touches, so the cost does not grow with the list.
// With a pitch of 200, a scroll value of 450 and an area from 0 to 599, those are rows 2 to 5.
void FileGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  const int count = columns();
  const double pitch = rowPitch();
  const QRect area = event->rect();
  const double top = verticalScrollBar()->value() + area.top();
  const double bottom = verticalScrollBar()->value() + area.bottom();
  const int firstRow = std::max(0, static_cast<int>(std::floor(top / pitch)));
  const int lastRow = static_cast<int>(std::floor(bottom / pitch));
  painted_ = 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 0; column < count; ++column) {
      const int index = row * count + column;
      if (index >= static_cast<int>(files_.size())) break;
      const QRectF rect = tileRect(index);
      if (!rect.intersects(area)) continue;
      paintTile(painter, index, rect);
      ++painted_;
    }
  }
}

// The picture and texts are drawn under a rounded clip, which cuts the picture's square corners.
// The focus line comes after restore, free of that clip.
void FileGrid::paintTile(QPainter& painter, int index, const QRectF& rect) {
  const desktop::LibraryFile& file = files_[index];
  painter.save();
  QPainterPath clip;
  clip.addRoundedRect(rect, tileRadius, tileRadius);
  painter.setClipPath(clip);
  painter.fillRect(rect, palette::card);
  const QRectF picture(rect.left(), rect.top(), rect.width(), std::max(0.0, rect.height() - textHeight));
  // Thumbnails are asked for while painting, so tiles that stay out of view request none.
  const auto result = thumbnails_.of(file.file, file.modified);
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
  painter.drawText(QRectF(text.left(), text.top() + nameMetrics.height() + 4, text.width(), smallMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(detailLine(index), Qt::ElideRight, int(text.width())));
  painter.restore();
  if (index == current_ && hasFocus()) {
    // The focus line of the theme, inside the tile so that neighbours never cover it.
    painter.save();
    painter.setPen(QPen(palette::accent, focusWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path: moving the 2 pixel line in by 1 keeps its full width inside
    // the tile, and the radius shrinks from 14 to 13 to match.
    const double inset = focusWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), tileRadius - inset, tileRadius - inset);
    painter.restore();
  }
}

// Moves the keyboard tile and scrolls no further than needed to show it. Offsets round outwards: a
// top at -30.5 scrolls up 31, a bottom 12.2 too low scrolls down 13.
void FileGrid::setCurrent(int index) {
  const int count = static_cast<int>(files_.size());
  if (count == 0) return;
  current_ = std::clamp(index, 0, count - 1);
  const QRectF rect = tileRect(current_);
  QScrollBar& bar = *verticalScrollBar();
  if (rect.top() < 0) {
    bar.setValue(bar.value() + static_cast<int>(std::floor(rect.top())));
  } else if (rect.bottom() > viewport()->height()) {
    bar.setValue(bar.value() + static_cast<int>(std::ceil(rect.bottom() - viewport()->height())));
  }
  viewport()->update();
  announceCurrent();
}

void FileGrid::announceCurrent() {
  if (hasFocus() && current_ >= 0) announceTileFocus(*this, current_);
}

void FileGrid::open(int index, bool select) {
  if (index < 0 || index >= static_cast<int>(files_.size())) return;
  reveal_(files_[index].file, select);
}

// Rounds to the nearest row, with a half going to the upper one. At a pitch of 200, scroll value
// 100 still gives row 0, while 101 gives row 1.
int FileGrid::firstInView() const {
  const int row = static_cast<int>(std::ceil(verticalScrollBar()->value() / rowPitch() - 0.5));
  return std::clamp(row * columns(), 0, std::max(0, static_cast<int>(files_.size()) - 1));
}

// Works out where a key leads without moving there; -1 means the key does not navigate. Callers
// make sure that files_ is not empty.
int FileGrid::moved(int key) const {
  const int count = static_cast<int>(files_.size());
  const int perRow = columns();
  // At least one, so paging still moves in a viewport shorter than a row.
  const int rowsPerPage = std::max(1, static_cast<int>(viewport()->height() / rowPitch()));
  // Without a current tile, any key starts on the first one in view.
  if (current_ < 0) return firstInView();
  // With 10 files, 4 per row, this is 9 / 4 * 4 = 8. Down from 7 finds no tile 11 and goes to 9;
  // Down from 9 stays.
  const int lastRowStart = (count - 1) / perRow * perRow;
  switch (key) {
    case Qt::Key_Left: return std::max(0, current_ - 1);
    case Qt::Key_Right: return std::min(count - 1, current_ + 1);
    case Qt::Key_Up: return current_ >= perRow ? current_ - perRow : current_;
    // From the row above the last one, Down lands on the last tile even when none is right below.
    case Qt::Key_Down: return current_ + perRow < count ? current_ + perRow : current_ < lastRowStart ? count - 1 : current_;
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return count - 1;
    // Stops in the top row of the same column: from tile 6, 4 per row and 3 rows per page, max(2,
    // -6) gives 2.
    case Qt::Key_PageUp: return std::max(current_ % perRow, current_ - rowsPerPage * perRow);
    case Qt::Key_PageDown: return std::min(count - 1, current_ + rowsPerPage * perRow);
    default: return -1;
  }
}

void FileGrid::keyPressEvent(QKeyEvent* event) {
  if (files_.empty()) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    open(current_ >= 0 ? current_ : moved(key), false);
  } else if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier)) {
    const int index = current_ >= 0 ? current_ : moved(key);
    // First, because it may scroll the tile into view, and the menu's position is computed from
    // where the tile ends up.
    setCurrent(index);
    showMenu(index, viewport()->mapToGlobal(tileRect(index).center().toPoint()));
  } else if (const int next = moved(key); next >= 0) {
    setCurrent(next);
  } else {
    // Keys the grid does not use go to the base class, and the early return leaves them unaccepted
    // here.
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

void FileGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Set directly, not through setCurrent, so gaining focus does not scroll the grid.
  if (current_ < 0 && !files_.empty()) current_ = firstInView();
  viewport()->update();
  announceCurrent();
}

void FileGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void FileGrid::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
  QAbstractScrollArea::mousePressEvent(event);
}

// A click needs the left button pressed and released on the same tile; dragging from one tile to
// another opens nothing.
void FileGrid::mouseReleaseEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  const bool click = event->button() == Qt::LeftButton && index >= 0 && index == pressed_;
  pressed_ = -1;
  if (click) {
    current_ = index;
    viewport()->update();
    open(index, false);
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void FileGrid::hover(int index) {
  // Moves within one tile must not restart the timer, or the name would appear only after the
  // pointer had rested.
  if (index == hovered_) return;
  hovered_ = index;
  QToolTip::hideText();
  if (index >= 0) {
    tooltip_.start();
  } else {
    tooltip_.stop();
  }
}

void FileGrid::mouseMoveEvent(QMouseEvent* event) {
  // Lets the scroll handler tell whether the pointer is over the tiles when the wheel moves them.
  pointerInside_ = true;
  hover(indexAt(event->position().toPoint()));
  QAbstractScrollArea::mouseMoveEvent(event);
}

void FileGrid::leaveEvent(QEvent* event) {
  pointerInside_ = false;
  hover(-1);
  QAbstractScrollArea::leaveEvent(event);
}

bool FileGrid::viewportEvent(QEvent* event) {
  // Our own timer shows the name; Qt's tooltip event would show it at its own delay.
  if (event->type() == QEvent::ToolTip) return true;
  // The pointer can go from the viewport to the scroll bar without leaving the grid, so hovering
  // ends here as well as in leaveEvent.
  if (event->type() == QEvent::Leave) {
    pointerInside_ = false;
    hover(-1);
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void FileGrid::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard the menu is the current tile's; from the mouse, the one under the pointer
  // (mouse events of a scroll area arrive in viewport coordinates).
  const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
  const int index = keyboard ? current_ : indexAt(event->pos());
  if (index < 0) return;
  showMenu(index, keyboard ? viewport()->mapToGlobal(tileRect(index).center().toPoint()) : event->globalPos());
}

void FileGrid::showMenu(int index, const QPoint& globalPosition) {
  if (index < 0 || index >= static_cast<int>(files_.size())) return;
  // Copied, because the menu runs its own event loop, during which setFiles may replace the list
  // and leave index pointing at another file.
  const auto file = files_[index].file;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("fileMenu"));
  menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; max-height: 48px; padding: 0 24px; }"));
  QAction* open = menu.addAction(QStringLiteral("Open"));
  QAction* show = menu.addAction(QStringLiteral("Show in folder"));
  // Null when the menu is dismissed, which matches neither action.
  QAction* chosen = menu.exec(globalPosition);
  if (chosen == open) reveal_(file, false);
  if (chosen == show) reveal_(file, true);
}

}  // namespace tolka::ui
