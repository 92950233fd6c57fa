/*
 * Checks freedesktopThumbnail() from outside: a test writes a source file and perhaps a cache
 * entry into a temporary folder, asks for the thumbnail, then looks at the returned image and the
 * PNG files under the cache. Whether an entry counts depends on the modification time stored in
 * its text, so the tests steer the outcome by changing contents and times separately. Entry paths
 * are built with thumbnailUri() and thumbnailFileName(), joined to a folder for large, normal or
 * failed thumbnails. The video case needs ffmpeg to be runnable by name.
 */
#include "desktop/ui/linux/freedesktop_thumbnails.h"

#include "core/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <sys/stat.h>

namespace tolka::ui {
namespace {

namespace fs = std::filesystem;

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

void writePicture(const fs::path& file, const char* format) {
  QImage image(600, 400, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  // The temporary painter ends with this statement, so nothing is still painting on the image when
  // it is saved.
  QPainter(&image).fillRect(0, 0, 300, 400, Qt::yellow);
  ASSERT_TRUE(image.save(q(file), format));
}

void writeVideo(const fs::path& file) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t",
                                          "2", "-pix_fmt", "yuv420p", q(file)});
  // False when ffmpeg cannot be started or takes longer than 30 seconds. A failed ASSERT leaves
  // only this helper; the calling test goes on.
  ASSERT_TRUE(ffmpeg.waitForFinished(30000));
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

void writePdf(const fs::path& file) {
  QPdfWriter writer(q(file));
  writer.setPageSize(QPageSize(QPageSize::A4));
  // Declared after the writer and so destroyed before it, which ends the painting; the PDF is
  // complete only once this function returns.
  QPainter painter(&writer);
  painter.fillRect(QRect(0, 0, 2000, 2000), Qt::blue);
  painter.drawText(QPoint(3000, 3000), QStringLiteral("Invoice"));
}

// Whole seconds since the epoch, the unit in which Thumb::MTime is compared.
std::int64_t mtimeOf(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0);
  return info.st_mtime;
}

fs::path entryOf(const fs::path& cache, const char* folder, const fs::path& file) {
  return cache / folder / thumbnailFileName(thumbnailUri(file)).toStdString();
}

// A cache entry as any program following the desktop's convention writes it.
void writeEntry(const fs::path& entry, const fs::path& file, std::int64_t mtime, const QColor& colour) {
  fs::create_directories(entry.parent_path());
  // The size is a marker: a 10 by 10 image came from this entry, while one made from
  // writePicture()'s 600 by 400 picture measures 256 by 170.
  QImage image(10, 10, QImage::Format_ARGB32);
  image.fill(colour);
  image.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(thumbnailUri(file)));
  image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
  ASSERT_TRUE(image.save(q(entry), "PNG"));
}

fs::perms permsOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

class FreedesktopThumbnails : public testing::Test {
 protected:
  // The two paths below are built from dir and must follow it. SetUp() creates only files; the
  // cache folder starts out absent.
  test::TempDir dir;
  fs::path cache = dir.path() / "cache" / "thumbnails";
  fs::path files = dir.path() / "files";
  void SetUp() override { fs::create_directories(files); }
};

TEST_F(FreedesktopThumbnails, MakesBoundedImagesAndStoresThemForTheNextRun) {
  const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
      {"photo.jpg", [](const fs::path& file) { writePicture(file, "JPEG"); }},
      {"shot.PNG", [](const fs::path& file) { writePicture(file, "PNG"); }},
      {"clip.mp4", writeVideo},
      {"invoice.pdf", writePdf},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const fs::path file = files / name;
    make(file);
    const auto image = freedesktopThumbnail(file, cache);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::max(image->width(), image->height()), 256);
    if (std::string(name) == "photo.jpg") {
      // 256 * 400 / 600 is 170.67, and the fraction is dropped.
      EXPECT_EQ(image->size(), QSize(256, 170));
    }

    const fs::path entry = entryOf(cache, "large", file);
    ASSERT_TRUE(fs::exists(entry));
    const QImage stored(q(entry));
    EXPECT_EQ(stored.text("Thumb::URI"), QStringLiteral("file://") + q(file));
    EXPECT_EQ(stored.text("Thumb::MTime").toLongLong(), mtimeOf(file));
    EXPECT_EQ(permsOf(entry), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(permsOf(entry.parent_path()), fs::perms::owner_all);

    // The next run reads the stored entry: the file itself no longer decodes, yet the image stays.
    const auto time = fs::last_write_time(file);
    core::writeFileAtomic(file, "not a picture any more");
    fs::last_write_time(file, time);
    const auto again = freedesktopThumbnail(file, cache);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), image->size());
  }
}

TEST_F(FreedesktopThumbnails, AValidEntryIsUsedWithoutDecodingTheFile) {
  const fs::path file = files / "broken.jpg";
  // No image can be decoded from this text, so whatever comes back must be the stored entry, which
  // keeps its own size and is not scaled up to 256.
  core::writeFileAtomic(file, "no JPEG decoder can read this");
  // The file manager made it, in "normal".
  writeEntry(entryOf(cache, "normal", file), file, mtimeOf(file), Qt::green);
  const auto image = freedesktopThumbnail(file, cache);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(10, 10));
  EXPECT_EQ(image->pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(FreedesktopThumbnails, AStaleEntryIsReplaced) {
  const fs::path file = files / "photo.jpg";
  writePicture(file, "JPEG");
  const fs::path entry = entryOf(cache, "large", file);
  // An entry 60 seconds older than the file no longer matches it, so the green image must give way
  // to a fresh one in the same place.
  writeEntry(entry, file, mtimeOf(file) - 60, Qt::green);
  const auto image = freedesktopThumbnail(file, cache);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(256, 170));
  const QImage stored(q(entry));
  EXPECT_EQ(stored.text("Thumb::MTime").toLongLong(), mtimeOf(file));
  EXPECT_EQ(stored.size(), QSize(256, 170));
}

TEST_F(FreedesktopThumbnails, AFileThatGivesNoneIsRecordedAndNotTriedAgainWhileUnchanged) {
  const fs::path file = files / "broken.jpg";
  core::writeFileAtomic(file, "not a JPEG");
  EXPECT_FALSE(freedesktopThumbnail(file, cache));
  // The record of a failure is itself an image in the cache, carrying the file's time in its text
  // as a real thumbnail does.
  const fs::path failure = entryOf(cache, "fail/tolka", file);
  ASSERT_TRUE(fs::exists(failure));
  EXPECT_EQ(QImage(q(failure)).text("Thumb::MTime").toLongLong(), mtimeOf(file));

  // Now readable but with the same time: the record stands.
  const auto time = fs::last_write_time(file);
  writePicture(file, "JPEG");
  fs::last_write_time(file, time);
  EXPECT_FALSE(freedesktopThumbnail(file, cache));
  // A new time tries again.
  fs::last_write_time(file, time + std::chrono::seconds(10));
  EXPECT_TRUE(freedesktopThumbnail(file, cache));
}

// Unlike a broken JPEG, a kind that has no thumbnails must not leave anything under fail. A
// missing file gives an empty result too, not an exception.
TEST_F(FreedesktopThumbnails, OtherKindsGiveNoneAndLeaveNoRecord) {
  for (const char* name : {"notes.txt", "photos.zip", "letter.docx"}) {
    const fs::path file = files / name;
    core::writeFileAtomic(file, "some text");
    EXPECT_FALSE(freedesktopThumbnail(file, cache)) << name;
    EXPECT_FALSE(fs::exists(entryOf(cache, "fail/tolka", file))) << name;
  }
  EXPECT_FALSE(freedesktopThumbnail(files / "missing.jpg", cache));
}

}  // namespace
}  // namespace tolka::ui
