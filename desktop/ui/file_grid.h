#pragma once
// The grid of received files: tiles at most 200 wide, 16 apart, taller than wide (0.8), painted
// straight from the list for the rows on screen only, so a folder of 100,000 files scrolls as
// lightly as one of ten. A left click opens a file; a right click offers "Open" and "Show in folder".
#include "desktop/library_file.h"

#include <QAbstractScrollArea>
#include <QTimer>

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

  // Keeps the scroll position as far as the new list allows.
  void setFiles(desktop::FileSelection files);
  const desktop::FileSelection& files() const { return files_; }

  int columns() const;
  QSizeF tileSize() const;
  // In viewport coordinates.
  QRectF tileRect(int index) const;
  // The tile under a viewport point, or -1.
  int indexAt(const QPoint& point) const;
  // The tiles the last paint drew (and asked thumbnails for).
  int paintedTiles() const { return painted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  double rowPitch() const;
  void updateScrollRange();
  void paintTile(QPainter& painter, const desktop::LibraryFile& file, const QRectF& rect);

  Thumbnails& thumbnails_;
  Reveal reveal_;
  desktop::FileSelection files_;
  int pressed_ = -1;
  int hovered_ = -1;
  int painted_ = 0;
  QTimer tooltip_;
};

}  // namespace tolka::ui
