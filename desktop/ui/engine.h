#pragma once
// The engine thread: one event loop running the controller and the service. The screens reach
// the controller only through the Actions this binds; snapshots come back through the listener.
// Every action returns at once; loading must have succeeded before the first.
#include "desktop/app_state.h"
#include "desktop/front_end.h"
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
  std::shared_ptr<const desktop::AppState> load(desktop::FrontEnd& frontEnd, desktop::Environment environment,
                                                Listener listener);
  void startIfReady();

  void acknowledgeFirewall() override;
  void showPairingCode() override;
  void openGuide() override;
  void putAsideNetworkWarning(const desktop::NetworkProblem& problem) override;
  void sendToPhone(const std::string& deviceId, std::vector<std::filesystem::path> files) override;
  void cancelTransfer(const std::string& transferId) override;
  void cancelOutgoing(const std::string& transferId) override;
  void quit() override;
  void answerPairing(bool approve) override;
  void hidePairingCode() override;
  void dismissJustPaired() override;
  void unpair(const std::string& deviceId) override;
  void reset() override;
  void changeSaveDir(const std::filesystem::path& folder) override;
  void closeGuide() override;
  void setStartWithWindows(bool enabled) override;

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace tolka::ui
