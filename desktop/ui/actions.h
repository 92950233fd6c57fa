#pragma once
// What the screens ask of the controller. The program binds it to the engine; tests use a fake
// that records the calls. Every call returns at once; the work runs elsewhere.
#include "desktop/network_problem.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tolka::ui {

class Actions {
 public:
  virtual ~Actions() = default;
  virtual void acknowledgeFirewall() = 0;
  virtual void showPairingCode() = 0;
  virtual void openGuide() = 0;
  virtual void putAsideNetworkWarning(const desktop::NetworkProblem& problem) = 0;
  virtual void sendToPhone(const std::string& deviceId, std::vector<std::filesystem::path> files) = 0;
  virtual void cancelTransfer(const std::string& transferId) = 0;
  virtual void cancelOutgoing(const std::string& transferId) = 0;
  virtual void quit() = 0;
  virtual void answerPairing(bool approve) = 0;
  virtual void hidePairingCode() = 0;
  virtual void dismissJustPaired() = 0;
  virtual void unpair(const std::string& deviceId) = 0;
  virtual void reset() = 0;
  virtual void changeSaveDir(const std::filesystem::path& folder) = 0;
  virtual void closeGuide() = 0;
  virtual void setStartWithWindows(bool enabled) = 0;
};

}  // namespace tolka::ui
