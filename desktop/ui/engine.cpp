#include "desktop/ui/engine.h"

#include "core/log.h"
#include "desktop/desktop_app.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <future>
#include <thread>

namespace tolka::ui {

namespace asio = boost::asio;

struct Engine::Loop {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::unique_ptr<desktop::DesktopApp> app;
  std::thread thread{[this] { io.run(); }};

  // Runs on the engine once the controller exists; a failure is logged, the program goes on.
  template <class Work>
  void run(Work work) {
    asio::post(io, [this, work = std::move(work)]() mutable {
      if (app) work(*app);
    });
  }
  template <class Task>
  void spawn(Task task) {
    run([this, task = std::move(task)](desktop::DesktopApp& app) mutable {
      asio::co_spawn(io, task(app), [](std::exception_ptr failure) {
        if (!failure) return;
        try {
          std::rethrow_exception(failure);
        } catch (const std::exception& e) {
          core::logger(core::LogArea::controller).warn("Action failed: {}", e.what());
        }
      });
    });
  }
};

Engine::Engine() : loop_(std::make_unique<Loop>()) {}

Engine::~Engine() {
  asio::post(loop_->io, [loop = loop_.get()] {
    loop->app.reset();
    loop->work.reset();
    // Work the controller left behind is dropped, not waited for: the program is ending.
    loop->io.stop();
  });
  loop_->thread.join();
}

std::shared_ptr<const desktop::AppState> Engine::load(desktop::FrontEnd& frontEnd, Listener listener) {
  std::promise<std::shared_ptr<const desktop::AppState>> loaded;
  asio::post(loop_->io, [&] {
    try {
      loop_->app = desktop::DesktopApp::load(loop_->io.get_executor(), frontEnd);
      loop_->app->listen(
          [listener = std::move(listener)](const std::shared_ptr<const desktop::AppState>& state) { listener(state); });
      loaded.set_value(loop_->app->state());
    } catch (...) {
      loaded.set_exception(std::current_exception());
    }
  });
  return loaded.get_future().get();
}

void Engine::startIfReady() {
  loop_->spawn([](desktop::DesktopApp& app) { return app.startIfReady(); });
}

void Engine::acknowledgeFirewall() {
  loop_->spawn([](desktop::DesktopApp& app) { return app.acknowledgeFirewall(); });
}

void Engine::showPairingCode() {
  loop_->run([](desktop::DesktopApp& app) { app.showPairingCode(); });
}

void Engine::openGuide() {
  loop_->run([](desktop::DesktopApp& app) { app.openGuide(); });
}

void Engine::putAsideNetworkWarning(const desktop::NetworkProblem& problem) {
  loop_->run([problem](desktop::DesktopApp& app) { app.putAsideNetworkWarning(problem); });
}

void Engine::sendToPhone(const std::string& deviceId, std::vector<std::filesystem::path> files) {
  loop_->spawn([deviceId, files = std::move(files)](desktop::DesktopApp& app) -> asio::awaitable<void> {
    const auto devices = app.state()->devices;
    const auto phone = std::find_if(devices.begin(), devices.end(),
                                    [&deviceId](const auto& device) { return device.id == deviceId; });
    if (phone == devices.end()) co_return;
    co_await app.sendToPhone(*phone, files);
  });
}

void Engine::quit() {
  loop_->spawn([](desktop::DesktopApp& app) { return app.quit(); });
}

}  // namespace tolka::ui
