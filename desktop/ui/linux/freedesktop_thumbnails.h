#pragma once
// Thumbnails the way the Linux desktop keeps them, so that Tolka and the file manager share their
// work: the freedesktop thumbnail cache first, else one made here and stored back into it.
#include <QImage>
#include <QString>

#include <filesystem>
#include <optional>

namespace tolka::ui {

// $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
std::filesystem::path thumbnailCacheRoot();

// The file URI and the cache's file name for it (MD5 of the URI, ".png").
QByteArray thumbnailUri(const std::filesystem::path& file);
QString thumbnailFileName(const QByteArray& uri);

// A thumbnail bounded by 256 made from the file itself: images (HEIC through libheif), videos (a
// frame at about 10 %), PDFs (the first page); none for other kinds or when decoding fails.
std::optional<QImage> makeThumbnail(const std::filesystem::path& file);

// The cache's valid entry (large, then normal) when its URI and time match the file; else a made
// one, stored into "large"; a file that gives none is recorded under "fail/tolka" and not tried
// again while its time is unchanged.
std::optional<QImage> freedesktopThumbnail(const std::filesystem::path& file, const std::filesystem::path& cacheRoot);

}  // namespace tolka::ui
