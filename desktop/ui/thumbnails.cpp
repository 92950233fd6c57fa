#include "desktop/ui/thumbnails.h"

#include "core/log.h"

#include <QThread>

#include <exception>

namespace tolka::ui {

Thumbnails::Thumbnails(ThumbnailLoader loader, QObject* parent) : QObject(parent), loader_(std::move(loader)) {}

Thumbnails::~Thumbnails() {
  if (!worker_) return;
  // The worker's loop runs every queued call before it ends: they must find nothing to do.
  *closing_ = true;
  worker_->quit();
  worker_->wait();
  delete workerContext_;
}

QString Thumbnails::keyOf(const std::filesystem::path& file, std::chrono::system_clock::time_point modified) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(modified.time_since_epoch()).count();
  return QString::fromStdU16String(file.u16string()) + QLatin1Char('|') + QString::number(ms);
}

std::shared_ptr<const ThumbnailResult> Thumbnails::of(const std::filesystem::path& file,
                                                      std::chrono::system_clock::time_point modified) {
  const QString key = keyOf(file, modified);
  std::shared_ptr<ThumbnailResult> result;
  if (const auto found = index_.find(key); found != index_.end()) {
    result = found->second->second;
    cache_.erase(found->second);
  } else {
    result = load(file);
  }
  // A hit was erased above and is added again at the back, which makes it the most recent; the
  // index must then point at the new node.
  cache_.emplace_back(key, result);
  index_[key] = std::prev(cache_.end());
  if (cache_.size() > capacity) {
    // An evicted load still finishes; only its result is not kept.
    index_.erase(cache_.front().first);
    // Removed after the index entry, whose key is read from this node.
    cache_.pop_front();
  }
  return result;
}

std::shared_ptr<ThumbnailResult> Thumbnails::load(const std::filesystem::path& file) {
  if (!worker_) {
    worker_ = new QThread(this);
    worker_->setObjectName(QStringLiteral("thumbnails"));
    workerContext_ = new QObject;
    workerContext_->moveToThread(worker_);
    worker_->start();
  }
  std::error_code error;
  auto path = std::filesystem::absolute(file, error);
  if (error) path = file;
  path.make_preferred();
  auto result = std::make_shared<ThumbnailResult>();
  ++waiting_;
  QMetaObject::invokeMethod(
      workerContext_,
      [this, wanted = std::weak_ptr(result), path = std::move(path), closing = closing_] {
        if (*closing) return;
        std::optional<QImage> image;
        // Gone from the cache and from every screen since it was asked for (scrolled far past):
        // nobody would see it.
        if (!wanted.expired()) {
          try {
            image = loader_(path);
          } catch (...) {
            core::logAbsorbed(core::LogArea::library, "thumbnail failed");
          }
        }
        // QImage shares its pixels: the answer hands the buffer over without copying it.
        QMetaObject::invokeMethod(
            this, [this, wanted, image = std::move(image)]() mutable { answer(wanted.lock(), std::move(image)); },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
  return result;
}

void Thumbnails::answer(const std::shared_ptr<ThumbnailResult>& result, std::optional<QImage> image) {
  // Counted down before the null check: skipped and failed loads answer too, and idle depends on
  // it.
  --waiting_;
  if (!result) return;
  result->done_ = true;
  if (image && !image->isNull()) result->image_ = std::move(image);
  emit loaded();
}

}  // namespace tolka::ui
