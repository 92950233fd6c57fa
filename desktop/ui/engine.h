#pragma once
// The engine thread: one event loop running the controller and the service. The screens reach
// the controller only through the commands this dispatches; snapshots come back through the
// listener. Every dispatch returns at once; loading must have succeeded before the first.
#include "desktop/app_state.h"
#include "desktop/settings.h"
#include "desktop/ui/actions.h"

#include <functional>
#include <memory>

namespace tolka::ui {

class Engine : public Actions {
 public:
  using Listener = std::function<void(std::shared_ptr<const desktop::AppState>)>;

  Engine();
  // Releases the controller on the engine thread, then ends the thread.
  ~Engine() override;

  // Loads the controller on the engine thread and registers the listener before anything else
  // runs there. Returns the first snapshot; throws what loading throws.
  std::shared_ptr<const desktop::AppState> load(desktop::Environment environment, Listener listener);

  // A failure reaches the window in the snapshot's errors.
  void dispatch(desktop::Command command) override;

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace tolka::ui
