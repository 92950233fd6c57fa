/*
 * Finds or makes the thumbnail of a file and keeps it in the cache shared with the desktop. The
 * file's URI gives the entry's name; the large and normal folders are searched first, then the
 * record of failures, and only after that is the file decoded according to its kind. The result,
 * an image or a failure marker, is stored with the same URI and time that the lookup compares, so
 * the next request finds it. A cache that cannot be written costs only this reuse: the image is
 * still returned.
 */
#include "desktop/ui/linux/freedesktop_thumbnails.h"

#include "core/file_kind.h"
#include "core/log.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QUrl>

#include <libffmpegthumbnailer/videothumbnailerc.h>
#include <poppler-qt6.h>
#if TOLKA_HAVE_LIBHEIF
#include <libheif/heif.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tolka::ui {

namespace fs = std::filesystem;

namespace {

// The longest side of a thumbnail in pixels, which is the size of the cache's "large" folder.
constexpr int largest = 256;

// Sizes that already fit are kept, so small images are not enlarged. 4000 x 3000 becomes 256 x
// 192; a strip of 10000 x 10 would scale to 256 x 0, and the minimum of 1 x 1 lifts that to 256 x
// 1.
QSize bounded(QSize size) {
  if (size.width() <= largest && size.height() <= largest) return size;
  return size.scaled(largest, largest, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage boundedImage(QImage image) {
  if (image.isNull()) return image;
  const QSize size = bounded(image.size());
  if (size == image.size()) return image;
  return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage readImage(const fs::path& file) {
  QImageReader reader(QString::fromStdU16String(file.u16string()));
  // Applies the orientation stored in the photo. The bound is a square, so a size computed before
  // the rotation still fits after it.
  reader.setAutoTransform(true);
  // Decoding at the small size lets JPEG skip most of its work.
  if (const QSize size = reader.size(); size.isValid()) reader.setScaledSize(bounded(size));
  // Bounded once more, because a reader that cannot tell its size beforehand decodes at full size.
  return boundedImage(reader.read());
}

#if TOLKA_HAVE_LIBHEIF
// Each raw libheif pointer is put into an owning one as soon as its call has succeeded, so the
// early returns release whatever was obtained up to then, in reverse order.
QImage readHeif(const fs::path& file) {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
  if (heif_context_read_from_file(context.get(), file.c_str(), nullptr).code != heif_error_Ok) return {};
  heif_image_handle* rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return {};
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle,
                                                                                   heif_image_handle_release);
  heif_image* rawImage = nullptr;
  if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
      heif_error_Ok)
    return {};
  std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
  // Rows may be padded, so the decoder's own stride is used instead of four bytes times the width.
  int stride = 0;
  const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (!pixels) return {};
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  // Scaled while the decoder's buffer is still alive.
  return boundedImage(QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy());
}
#endif

QImage readVideoFrame(const fs::path& file) {
  std::unique_ptr<video_thumbnailer, decltype(&video_thumbnailer_destroy)> thumbnailer(video_thumbnailer_create(),
                                                                                         video_thumbnailer_destroy);
  std::unique_ptr<image_data, decltype(&video_thumbnailer_destroy_image_data)> data(
      video_thumbnailer_create_image_data(), video_thumbnailer_destroy_image_data);
  if (!thumbnailer || !data) return {};
  // Only the width is fixed here, so a portrait frame may come back taller than 256. The bound at
  // the end brings it down, for example from 256 x 455 to 144 x 256.
  video_thumbnailer_set_size(thumbnailer.get(), largest, 0);
  thumbnailer->seek_percentage = 10;
  thumbnailer->overlay_film_strip = 0;
  thumbnailer->thumbnail_image_type = Png;
  if (video_thumbnailer_generate_thumbnail_to_buffer(thumbnailer.get(), file.c_str(), data.get()) != 0) return {};
  QImage image;
  image.loadFromData(data->image_data_ptr, data->image_data_size, "PNG");
  return boundedImage(image);
}

QImage readPdfPage(const fs::path& file) {
  const auto document = Poppler::Document::load(QString::fromStdU16String(file.u16string()));
  // A document that still needs its password has no page to draw, and counts as a failed decode
  // like an empty one.
  if (!document || document->isLocked() || document->numPages() < 1) return {};
  const auto page = document->page(0);
  if (!page) return {};
  const QSizeF points = page->pageSizeF();
  const double longest = std::max(points.width(), points.height());
  if (longest <= 0) return {};
  // Page sizes are in points of 1/72 inch, so this resolution makes the longest side 256 pixels.
  // An A4 page 842 points high gives about 21.9 dpi; rounding can add a pixel, which the bound
  // removes.
  const double dpi = 72.0 * largest / longest;
  return boundedImage(page->renderToImage(dpi, dpi));
}

// Only the file's extension is lowered: the ones passed in must already be lower case and include
// the dot.
bool lowerEquals(const fs::path& file, std::initializer_list<const char*> extensions) {
  std::string extension = file.extension().string();
  // Taken as unsigned char because std::tolower is undefined for the negative values that bytes of
  // a UTF-8 name can have.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return extension == e; });
}

// Whole seconds, the precision in which the entries record the time and validEntry compares it.
std::optional<std::int64_t> mtimeSeconds(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtime);
}

// The entry at that place when it was made for this very file at this very time.
std::optional<QImage> validEntry(const fs::path& entry, const QByteArray& uri, std::int64_t mtime) {
  // With an error code, a folder that cannot be read counts as a missing entry. The throwing form
  // would escape, since the lookups run outside the try block of freedesktopThumbnail.
  std::error_code error;
  if (!fs::exists(entry, error)) return std::nullopt;
  // The image's own texts: QImageReader::text cuts keys at their first colon ("Thumb::URI").
  QImage image(QString::fromStdU16String(entry.u16string()), "PNG");
  // The name is only a hash of the URI, so the full URI inside the image decides. An entry without
  // that text fails here too.
  if (image.isNull() || image.text(QStringLiteral("Thumb::URI")).toUtf8() != uri) return std::nullopt;
  bool number = false;
  // The flag tells a missing or malformed time, which also converts to 0, from a file whose time
  // really is 0.
  const qint64 stored = image.text(QStringLiteral("Thumb::MTime")).toLongLong(&number);
  if (!number || stored != mtime) return std::nullopt;
  return image;
}

// Sets mode 0700 even on a folder that already existed. Both calls throw on failure, which
// freedesktopThumbnail absorbs.
void makePrivateFolder(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

// Written to a temporary file of mode 0600 beside it and renamed, so no reader sees half a PNG.
void storeEntry(const fs::path& entry, QImage image, const QByteArray& uri, std::int64_t mtime) {
  // Two levels, outer first: the cache root and "large" for a thumbnail, "fail" and "tolka" for a
  // failure record.
  makePrivateFolder(entry.parent_path().parent_path());
  makePrivateFolder(entry.parent_path());
  // The texts must be set before encoding, as they travel inside the PNG and are what validEntry
  // reads back.
  image.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
  image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
  image.setText(QStringLiteral("Software"), QStringLiteral("Tolka"));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw std::runtime_error("cannot encode the thumbnail");
  // In the same folder, so the rename stays within one file system and replaces the entry in one
  // step. The process id keeps two running programs from writing to the same temporary file.
  const std::string temporary = entry.string() + ".tolka-" + std::to_string(::getpid()) + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write the thumbnail");
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  bool written = true;
  while (left > 0) {
    // A write may take only part of the data, so the loop moves on by what was accepted; an
    // interrupted call is repeated.
    const ssize_t done = ::write(fd, data, static_cast<std::size_t>(left));
    if (done < 0) {
      if (errno == EINTR) continue;
      written = false;
      break;
    }
    data += done;
    left -= done;
  }
  // Synced before the rename, so that after a crash the final name does not stand for data that
  // never reached the disk. An earlier write error stays an error even when the sync succeeds.
  written = ::fsync(fd) == 0 && written;
  ::close(fd);
  if (!written || std::rename(temporary.c_str(), entry.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw std::system_error(errno, std::generic_category(), "cannot store the thumbnail");
  }
}

}  // namespace

fs::path thumbnailCacheRoot() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // An empty variable is treated like an unset one.
  if (cache && *cache) return fs::path(cache) / "thumbnails";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "") / ".cache" / "thumbnails";
}

// The encoded form matters byte for byte, because the entry's name is its hash: a space must be
// "%20" here for other programs' entries to be found.
QByteArray thumbnailUri(const fs::path& file) {
  return QUrl::fromLocalFile(QString::fromStdU16String(file.u16string())).toEncoded();
}

QString thumbnailFileName(const QByteArray& uri) {
  return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
         QStringLiteral(".png");
}

// Picks the decoder by file kind. In a build without libheif, HEIC files go to readImage like
// other photos, and then depend on the formats Qt can read.
std::optional<QImage> makeThumbnail(const fs::path& file) {
  QImage image;
  switch (core::fileKindOf(file.string())) {
    case core::FileKind::photo:
#if TOLKA_HAVE_LIBHEIF
      if (lowerEquals(file, {".heic", ".heif"})) {
        image = readHeif(file);
        break;
      }
#endif
      image = readImage(file);
      break;
    case core::FileKind::video: image = readVideoFrame(file); break;
    case core::FileKind::document:
      if (lowerEquals(file, {".pdf"})) image = readPdfPage(file);
      break;
    default: break;
  }
  if (image.isNull()) return std::nullopt;
  return image;
}

std::optional<QImage> freedesktopThumbnail(const fs::path& file, const fs::path& cacheRoot) {
  // Read before decoding: if the file changes in the meantime, the stored entry carries the older
  // time and is rejected at the next lookup.
  const auto mtime = mtimeSeconds(file);
  if (!mtime) return std::nullopt;
  const QByteArray uri = thumbnailUri(file);
  const std::string name = thumbnailFileName(uri).toStdString();
  for (const char* size : {"large", "normal"}) {
    if (auto image = validEntry(cacheRoot / size / name, uri, *mtime)) return image;
  }
  const fs::path failure = cacheRoot / "fail" / "tolka" / name;
  if (validEntry(failure, uri, *mtime)) return std::nullopt;

  const auto kind = core::fileKindOf(file.string());
  // Has to agree with the cases in makeThumbnail. Kinds that are never decoded leave here, so they
  // get no failure marker in the cache.
  const bool ours = kind == core::FileKind::photo || kind == core::FileKind::video ||
                    (kind == core::FileKind::document && lowerEquals(file, {".pdf"}));
  if (!ours) return std::nullopt;
  auto made = makeThumbnail(file);
  try {
    if (made) {
      storeEntry(cacheRoot / "large" / name, *made, uri, *mtime);
    } else {
      // The standard's record of a failure: a 1 x 1 PNG that carries the file's URI and time.
      QImage marker(1, 1, QImage::Format_ARGB32);
      marker.fill(Qt::transparent);
      storeEntry(failure, marker, uri, *mtime);
    }
  } catch (const std::exception&) {
    core::logAbsorbed(core::LogArea::library, "thumbnail cache not written");
  }
  return made;
}

}  // namespace tolka::ui
