#pragma once
// The grid of received files: tiles at most 200 wide, 16 apart, taller than wide (0.8), painted
// straight from the list for the rows on screen only, so a folder of 100,000 files scrolls as
// lightly as one of ten. A left click or Enter opens a file; a right click, the menu key or
// Shift+F10 offers "Open" and "Show in folder". The keyboard moves a current tile, which follows
// its file (not its row) through new lists; screen readers see every tile (file_grid_accessible).
#include "desktop/library_file.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <filesystem>
#include <functional>
#include <vector>

class QMenu;

namespace tolka::ui {

class Thumbnails;

// Opens a path, or its folder with the item selected.
using Reveal = std::function<void(const std::filesystem::path& path, bool select)>;

class FileGrid : public QAbstractScrollArea {
 public:
  static constexpr int maxTileWidth = 200;
  static constexpr int gap = 16;
  static constexpr double widthToHeight = 0.8;

  FileGrid(Thumbnails& thumbnails, Reveal reveal, QWidget* parent = nullptr);

  // Keeps the scroll position as far as the new list allows, and the current file when it is
  // still listed.
  void setFiles(desktop::FileSelection files);
  const desktop::FileSelection& files() const { return files_; }
  // Counts the lists set, so that what was handed out for an older one can tell it is stale.
  std::uint64_t generation() const { return generation_; }
  // A new list rather than a newer one (another search or section): back at the top, with no
  // current tile until the keyboard asks for one.
  void startAtTop();

  int columns() const;
  QSizeF tileSize() const;
  // In viewport coordinates.
  QRectF tileRect(int index) const;
  // The tile under a viewport point, or -1.
  int indexAt(const QPoint& point) const;
  // The tiles the last paint drew (and asked thumbnails for).
  int paintedTiles() const { return painted_; }
  // The file's size and date, as its tile shows them.
  QString detailLine(int index) const;

  // The tile the keyboard is on, or -1; setting it scrolls it into view.
  int current() const { return current_; }
  void setCurrent(int index);
  void open(int index, bool select);
  // "Open" and "Show in folder" for a tile, at a global point.
  void showMenu(int index, const QPoint& globalPosition);
  // The tile under the pointer, whose name the tooltip shows; -1 when none.
  int hovered() const { return hovered_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  double rowPitch() const;
  void updateScrollRange();
  void paintTile(QPainter& painter, int index, const QRectF& rect);
  // The key's new current tile, or -1 when the key does not move it.
  int moved(int key) const;
  int firstInView() const;
  void hover(int index);
  void announceCurrent();

  Thumbnails& thumbnails_;
  Reveal reveal_;
  desktop::FileSelection files_;
  std::uint64_t generation_ = 0;
  int pressed_ = -1;
  int hovered_ = -1;
  bool pointerInside_ = false;
  int current_ = -1;
  int painted_ = 0;
  QTimer tooltip_;
};

}  // namespace tolka::ui
