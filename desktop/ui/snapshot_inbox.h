#pragma once
// Carries the controller's snapshots from the engine thread to the UI thread. Snapshots that
// arrive before the UI thread gets to them are replaced: only the newest is rendered.
#include "desktop/app_state.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace tolka::ui {

class SnapshotInbox : public QObject {
 public:
  using Render = std::function<void(std::shared_ptr<const desktop::AppState>)>;

  // render runs on the thread of this object.
  explicit SnapshotInbox(Render render) : render_(std::move(render)) {}

  // Any thread.
  void post(std::shared_ptr<const desktop::AppState> state);

 private:
  void deliver();

  Render render_;
  std::mutex mutex_;
  std::shared_ptr<const desktop::AppState> newest_;
  bool pending_ = false;
};

}  // namespace tolka::ui
