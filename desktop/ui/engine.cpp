#include "desktop/ui/engine.h"

#include "desktop/desktop_app.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <thread>

namespace tolka::ui {

namespace asio = boost::asio;

struct Engine::Loop {
  asio::io_context io;
  // Keeps run from returning while no work is queued, as before load.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  // Set on the engine thread before load returns; the actions are callable from any thread.
  std::unique_ptr<desktop::DesktopApp> app;
  // Declared last: the thread uses io as soon as it starts, so the other members must exist by
  // then.
  std::thread thread{[this] { io.run(); }};
};

Engine::Engine() : loop_(std::make_unique<Loop>()) {}

Engine::~Engine() {
  // The raw pointer holds because loop_ outlives the join below. After a failed load app may be
  // null, and then its reset does nothing.
  asio::post(loop_->io, [loop = loop_.get()] {
    loop->app.reset();
    loop->work.reset();
    // Work the controller left behind is dropped, not waited for: the program is ending.
    loop->io.stop();
  });
  loop_->thread.join();
}

std::shared_ptr<const desktop::AppState> Engine::load(desktop::Environment environment, Listener listener) {
  std::promise<std::shared_ptr<const desktop::AppState>> loaded;
  asio::post(loop_->io, [&] {
    try {
      desktop::DesktopOptions options;
      options.environment = std::move(environment);
      loop_->app = desktop::DesktopApp::load(loop_->io.get_executor(), std::move(options));
      loop_->app->listen(
          [listener = std::move(listener)](const std::shared_ptr<const desktop::AppState>& state) { listener(state); });
      loaded.set_value(loop_->app->state());
    } catch (...) {
      loaded.set_exception(std::current_exception());
    }
  });
  return loaded.get_future().get();
}

// The future is let go: a failure reaches the window in the snapshot.
void Engine::dispatch(desktop::Command command) { loop_->app->dispatch(std::move(command)); }

}  // namespace tolka::ui
