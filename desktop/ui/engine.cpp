/*
 * Runs the controller on a thread of its own and passes the screens' actions on to it. The
 * constructor starts the loop, load creates the controller there and waits for the first snapshot,
 * and the destructor releases it there before joining. The action methods call the controller
 * directly on the caller's thread, so load must have succeeded before them.
 */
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

std::shared_ptr<const desktop::AppState> Engine::load(desktop::FrontEnd& frontEnd, desktop::Environment environment,
                                                      Listener listener) {
  std::promise<std::shared_ptr<const desktop::AppState>> loaded;
  // Capturing by reference works because the caller stays blocked in get until the result is set.
  // On the engine thread itself that wait would never end.
  asio::post(loop_->io, [&] {
    try {
      desktop::DesktopOptions options;
      options.environment = std::move(environment);
      loop_->app = desktop::DesktopApp::load(loop_->io.get_executor(), frontEnd, std::move(options));
      loop_->app->listen(
          [listener = std::move(listener)](const std::shared_ptr<const desktop::AppState>& state) { listener(state); });
      loaded.set_value(loop_->app->state());
    } catch (...) {
      // Carries the exception over to the caller, where get throws it again.
      loaded.set_exception(std::current_exception());
    }
  });
  return loaded.get_future().get();
}

// The futures are let go: a failure reaches the window through FrontEnd::showError.
void Engine::startIfReady() { loop_->app->startIfReady(); }
void Engine::acknowledgeFirewall() { loop_->app->acknowledgeFirewall(); }
void Engine::showPairingCode() { loop_->app->showPairingCode(); }
void Engine::openGuide() { loop_->app->openGuide(); }
void Engine::putAsideNetworkWarning(const desktop::NetworkProblem& problem) {
  loop_->app->putAsideNetworkWarning(problem);
}
void Engine::sendToPhone(const std::string& deviceId, std::vector<std::filesystem::path> files) {
  loop_->app->sendToPhone(deviceId, std::move(files));
}
void Engine::cancelTransfer(const std::string& transferId) { loop_->app->cancelTransfer(transferId); }
void Engine::cancelOutgoing(const std::string& transferId) { loop_->app->cancelOutgoing(transferId); }
void Engine::quit() { loop_->app->quit(); }
void Engine::answerPairing(bool approve) { loop_->app->answerPairing(approve); }
void Engine::hidePairingCode() { loop_->app->hidePairingCode(); }
void Engine::dismissJustPaired() { loop_->app->dismissJustPaired(); }
void Engine::unpair(const std::string& deviceId) { loop_->app->unpair(deviceId); }
void Engine::reset() { loop_->app->reset(); }
void Engine::changeSaveDir(const std::filesystem::path& folder) { loop_->app->changeSaveDir(folder); }
void Engine::closeGuide() { loop_->app->closeGuide(); }
void Engine::setStartWithWindows(bool enabled) { loop_->app->setStartWithWindows(enabled); }

}  // namespace tolka::ui
