/*
 * Draws a file's thumbnail or, without an image, an icon for its kind. FileThumbnail holds the
 * shared result for one file and time and hands it to paintFileThumbnail(), which can also serve
 * another widget's painter. The result object is kept while it is pending, so a later loaded
 * signal only has to trigger a repaint.
 */
#include "desktop/ui/file_thumbnail.h"

#include "shared_ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tolka::ui {

namespace {

Icon kindIcon(core::FileKind kind) {
  switch (kind) {
    case core::FileKind::photo: return Icon::image;
    case core::FileKind::video: return Icon::movie;
    case core::FileKind::document: return Icon::description;
    case core::FileKind::archive: return Icon::folderZip;
    case core::FileKind::other: return Icon::insertDriveFile;
  }
  return Icon::insertDriveFile;
}

}  // namespace

void paintFileThumbnail(QPainter& painter, const QRectF& rect, double radius, const ThumbnailResult* result,
                        core::FileKind kind) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(rect, radius, radius);
  // Narrows the caller's clip instead of replacing it, so corners already cut by the caller stay
  // cut.
  painter.setClipPath(clip, Qt::IntersectClip);
  painter.fillRect(rect, palette::raised);
  // Points into result, which the caller must keep alive until painting ends; a null result or one
  // without an image gives the icon.
  const QImage* image = result && result->image() ? &*result->image() : nullptr;
  if (!image) {
    painter.setFont(iconFont(40));
    painter.setPen(palette::muted);
    painter.drawText(rect, Qt::AlignCenter, iconText(kindIcon(kind)));
    painter.restore();
    return;
  }
  // Cover: scale until both sides fill the tile, then cut what overflows evenly.
  const QSizeF source = image->size();
  // An 800 x 400 image in a 200 x 200 tile: the scale is max(0.25, 0.5) = 0.5, so 400 x 400 of the
  // source shows, cut from x = 200, y = 0.
  const double scale = std::max(rect.width() / source.width(), rect.height() / source.height());
  const QSizeF shown(rect.width() / scale, rect.height() / scale);
  const QRectF cut((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2, shown.width(),
                   shown.height());
  painter.drawImage(rect, *image, cut);
  if (kind == core::FileKind::video) {
    const QPointF centre = rect.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 0x99));
    painter.drawEllipse(centre, 18, 18);
    painter.setFont(iconFont(24));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(centre.x() - 18, centre.y() - 18, 36, 36), Qt::AlignCenter, iconText(Icon::playArrow));
  }
  painter.restore();
}

FileThumbnail::FileThumbnail(Thumbnails& thumbnails, int edge, double radius, QWidget* parent)
    : QWidget(parent), thumbnails_(thumbnails), radius_(radius) {
  setObjectName(QStringLiteral("fileThumbnail"));
  setFixedSize(edge, edge);
  connect(&thumbnails_, &Thumbnails::loaded, this, [this] {
    // The signal may be for another file; a tile still pending has nothing new to show.
    if (result_ && result_->done()) update();
  });
}

void FileThumbnail::showFile(const std::filesystem::path& file, std::chrono::system_clock::time_point modified) {
  const QString key = Thumbnails::keyOf(file, modified);
  // Repeated calls for the same file and time neither ask the cache again nor repaint.
  if (key == key_ && result_) return;
  key_ = key;
  kind_ = core::fileKindOf(file.filename().string());
  result_ = thumbnails_.of(file, modified);
  update();
}

void FileThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFileThumbnail(painter, QRectF(rect()), radius_, result_.get(), kind_);
}

}  // namespace tolka::ui
