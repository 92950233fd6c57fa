/*
 * post keeps just the newest state under the mutex and queues one deliver call at a time, which
 * takes that state and renders it.
 */
#include "desktop/ui/snapshot_inbox.h"

#include <QMetaObject>

namespace tolka::ui {

void SnapshotInbox::post(std::shared_ptr<const desktop::AppState> state) {
  {
    const std::lock_guard lock(mutex_);
    newest_ = std::move(state);
    if (pending_) return;
    pending_ = true;
  }
  QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

void SnapshotInbox::deliver() {
  std::shared_ptr<const desktop::AppState> state;
  {
    const std::lock_guard lock(mutex_);
    state = std::move(newest_);
    pending_ = false;
  }
  // Called after the lock is released, so a render that itself calls post does not deadlock.
  render_(std::move(state));
}

}  // namespace tolka::ui
