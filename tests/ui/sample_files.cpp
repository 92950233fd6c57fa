/*
 * Fills a folder with sample files of several kinds and returns one library entry per file, newest
 * first. A table pairs each name with a maker: pictures are painted with QPainter, the PDF goes
 * through QPdfWriter, the video comes from an ffmpeg process and the rest get a few characters of
 * text. One loop makes the file, then sets its time on disk, then reads its size, so the entry
 * agrees with what is on disk.
 */
#include "tests/ui/sample_files.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <fstream>

namespace tolka::test {

namespace fs = std::filesystem;

// The seed picks the hues: seed 1 gives a sky from 47 to 87 and ground at 227. The modulo keeps
// them below 360, for seeds from zero up.
void writeSamplePhoto(const fs::path& file, int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 120, 230));
  sky.setColorAt(1, QColor::fromHsv((seed * 47 + 40) % 360, 160, 120));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 230, 150));
  painter.drawEllipse(QPointF(width * 0.7, height * 0.3), height * 0.12, height * 0.12);
  painter.setBrush(QColor::fromHsv((seed * 47 + 180) % 360, 140, 90));
  painter.drawRect(QRectF(0, height * 0.68, width, height * 0.32));
  painter.end();
  // With no format named, Qt picks one from the file's suffix, so the same call writes .jpg and
  // .png.
  image.save(QString::fromStdString(file.string()), nullptr, 85);
}

namespace {

void writeVideo(const fs::path& file) {
  QProcess ffmpeg;
  // -y overwrites an existing file without asking, as nobody could answer the prompt.
  ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=10",
                                          "-t", "2", "-pix_fmt", "yuv420p", QString::fromStdString(file.string())});
  ffmpeg.waitForFinished(30000);
}

void writePdf(const fs::path& file) {
  QPdfWriter writer(QString::fromStdString(file.string()));
  // Set before the painter starts, because that is when the first page takes its size.
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  QFont heading = painter.font();
  heading.setPointSize(28);
  painter.setFont(heading);
  painter.drawText(QPointF(600, 1200), QStringLiteral("Invoice 2041"));
  painter.fillRect(QRectF(600, 1800, 8000, 200), QColor(45, 212, 191));
  QFont body = painter.font();
  body.setPointSize(12);
  painter.setFont(body);
  for (int line = 0; line < 12; ++line) {
    painter.drawText(QPointF(600, 2800 + line * 500), QStringLiteral("Line %1 · Design work · 120.00").arg(line + 1));
  }
}

// The temporary stream closes at the end of the statement, so the text is on disk before the size
// is read.
void writeText(const fs::path& file, const char* text) { std::ofstream(file) << text; }

}  // namespace

std::vector<desktop::LibraryFile> writeSampleFiles(const fs::path& folder) {
  fs::create_directories(folder);
  struct Made {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Made made[] = {
      {"IMG_2041.jpg", [](const fs::path& file) { writeSamplePhoto(file, 4000, 3000, 1); }},
      {"beach.mp4", writeVideo},
      {"IMG_2042.jpg", [](const fs::path& file) { writeSamplePhoto(file, 3000, 4000, 2); }},
      {"invoice.pdf", writePdf},
      {"screenshot.png", [](const fs::path& file) { writeSamplePhoto(file, 1280, 720, 3); }},
      {"holiday-photos.zip", [](const fs::path& file) { writeText(file, "PK"); }},
      {"notes.txt", [](const fs::path& file) { writeText(file, "shopping list"); }},
      {"IMG_2043 with a rather long name from the phone.jpg",
       [](const fs::path& file) { writeSamplePhoto(file, 2000, 2000, 4); }},
      {"contract.docx", [](const fs::path& file) { writeText(file, "not really a document"); }},
      {"IMG_2044.jpg", [](const fs::path& file) { writeSamplePhoto(file, 4000, 3000, 5); }},
  };
  const auto now = std::chrono::system_clock::now();
  // Matched to the table above by index, so both need the same length. The ages only grow, which
  // gives newest first without sorting; 9000 hours is 375 days.
  const std::chrono::hours ages[] = {std::chrono::hours(0),   std::chrono::hours(1),   std::chrono::hours(26),
                                     std::chrono::hours(30),  std::chrono::hours(80),  std::chrono::hours(200),
                                     std::chrono::hours(400), std::chrono::hours(900), std::chrono::hours(5000),
                                     std::chrono::hours(9000)};
  std::vector<desktop::LibraryFile> files;
  for (std::size_t index = 0; index < std::size(made); ++index) {
    desktop::LibraryFile file;
    file.file = folder / made[index].name;
    file.name = made[index].name;
    made[index].make(file.file);
    // Whole seconds: the time the file system keeps is the time the thumbnail is asked for.
    file.modified = std::chrono::floor<std::chrono::seconds>(now - ages[index]);
    // Comes after the maker, since writing the file would reset its time to now.
    fs::last_write_time(file.file, std::chrono::file_clock::from_sys(file.modified));
    std::error_code error;
    file.size = static_cast<std::int64_t>(fs::file_size(file.file, error));
    files.push_back(file);
  }
  return files;
}

}  // namespace tolka::test
