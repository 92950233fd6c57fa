#pragma once
// A file's preview: its thumbnail cropped to cover the tile, a play badge on videos, and the
// kind's icon while the thumbnail is pending or when there is none.
#include "core/file_kind.h"
#include "desktop/ui/thumbnails.h"

#include <QWidget>

#include <chrono>
#include <filesystem>
#include <memory>

class QPainter;

namespace tolka::ui {

// Paints the preview into rect, clipped to its rounded corners.
void paintFileThumbnail(QPainter& painter, const QRectF& rect, double radius, const ThumbnailResult* result,
                        core::FileKind kind);

class FileThumbnail : public QWidget {
 public:
  FileThumbnail(Thumbnails& thumbnails, int edge, double radius, QWidget* parent = nullptr);
  // Asks the cache for this file and time; a different file or time is asked anew.
  void showFile(const std::filesystem::path& file, std::chrono::system_clock::time_point modified);
  bool hasImage() const { return result_ && result_->image(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Thumbnails& thumbnails_;
  double radius_;
  QString key_;
  core::FileKind kind_ = core::FileKind::other;
  std::shared_ptr<const ThumbnailResult> result_;
};

}  // namespace tolka::ui
