#pragma once
// Small preview images of files, made on one long-lived worker thread so that the screens never
// wait for a decoder, with the last 200 requested results kept in memory.
#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

class QThread;

namespace tolka::ui {

// One load: pending until done, then an image or none.
class ThumbnailResult {
 public:
  bool done() const { return done_; }
  const std::optional<QImage>& image() const { return image_; }

 private:
  friend class Thumbnails;
  bool done_ = false;
  std::optional<QImage> image_;
};

// Makes the thumbnail of an absolute path on the worker thread; none when the file has none.
using ThumbnailLoader = std::function<std::optional<QImage>(const std::filesystem::path&)>;

// The platform's thumbnail of a file (the shell's on Windows, the desktop's cache or a made one on
// Linux).
std::optional<QImage> platformThumbnail(const std::filesystem::path& file);

class Thumbnails : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t capacity = 200;

  explicit Thumbnails(ThumbnailLoader loader = platformThumbnail, QObject* parent = nullptr);
  // Waits for the load in progress, drops the rest.
  ~Thumbnails() override;

  // The pending or finished result for the file as it was at that time; a changed time asks anew.
  std::shared_ptr<const ThumbnailResult> of(const std::filesystem::path& file,
                                            std::chrono::system_clock::time_point modified);

  // No load is waiting for its answer.
  bool idle() const { return waiting_ == 0; }

  // "path|milliseconds since 1970", rounded down.
  static QString keyOf(const std::filesystem::path& file, std::chrono::system_clock::time_point modified);

 signals:
  // A load has finished; whoever shows a pending result looks again.
  void loaded();

 private:
  using Entry = std::pair<QString, std::shared_ptr<ThumbnailResult>>;

  std::shared_ptr<ThumbnailResult> load(const std::filesystem::path& file);
  // result is null when nobody holds it any more.
  void answer(const std::shared_ptr<ThumbnailResult>& result, std::optional<QImage> image);

  ThumbnailLoader loader_;
  std::list<Entry> cache_;  // least recently requested first
  std::unordered_map<QString, std::list<Entry>::iterator> index_;
  QThread* worker_ = nullptr;
  QObject* workerContext_ = nullptr;  // lives on the worker; requests are queued calls to it
  std::size_t waiting_ = 0;  // loads asked for and not answered
  // Set when going away; read by the worker.
  std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tolka::ui
