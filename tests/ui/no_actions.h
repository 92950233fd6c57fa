/*
 * Implements the ui::Actions interface with empty bodies that discard their arguments and keep no
 * state, so a window can be given an actions object without any backend. Each method is marked
 * override, so a signature changed in ui::Actions stops the build here instead of leaving an
 * unrelated method behind.
 */
#pragma once
// Actions that do nothing: for programs that only render screens (screenshots, benchmarks).
#include "desktop/ui/actions.h"

namespace tolka::test {

class NoActions : public ui::Actions {
 public:
  void acknowledgeFirewall() override {}
  void showPairingCode() override {}
  void openGuide() override {}
  void putAsideNetworkWarning(const desktop::NetworkProblem&) override {}
  void sendToPhone(const std::string&, std::vector<std::filesystem::path>) override {}
  void cancelTransfer(const std::string&) override {}
  void cancelOutgoing(const std::string&) override {}
  void quit() override {}
  void answerPairing(bool) override {}
  void hidePairingCode() override {}
  void dismissJustPaired() override {}
  void unpair(const std::string&) override {}
  void reset() override {}
  void changeSaveDir(const std::filesystem::path&) override {}
  void closeGuide() override {}
  void setStartWithWindows(bool) override {}
};

}  // namespace tolka::test
