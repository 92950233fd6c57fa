#pragma once
// What the widget tests share: a fake controller that records the actions, and snapshots made to
// order without a phone or a service.
#include "desktop/ui/actions.h"
#include "tests/ui/sample_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolka::test {

struct SentFiles {
  std::string deviceId;
  std::vector<std::filesystem::path> files;
};

class FakeActions : public ui::Actions {
 public:
  void acknowledgeFirewall() override { calls.push_back("acknowledgeFirewall"); }
  void showPairingCode() override { calls.push_back("showPairingCode"); }
  void openGuide() override { calls.push_back("openGuide"); }
  void putAsideNetworkWarning(const desktop::NetworkProblem& problem) override {
    calls.push_back("putAsideNetworkWarning");
    putAside.push_back(problem);
  }
  void sendToPhone(const std::string& deviceId, std::vector<std::filesystem::path> files) override {
    calls.push_back("sendToPhone");
    sent.push_back({deviceId, std::move(files)});
  }
  void cancelTransfer(const std::string& transferId) override { calls.push_back("cancelTransfer " + transferId); }
  void cancelOutgoing(const std::string& transferId) override { calls.push_back("cancelOutgoing " + transferId); }
  void quit() override { calls.push_back("quit"); }
  void answerPairing(bool approve) override { calls.push_back(approve ? "answerPairing yes" : "answerPairing no"); }
  void hidePairingCode() override { calls.push_back("hidePairingCode"); }
  void dismissJustPaired() override { calls.push_back("dismissJustPaired"); }
  void unpair(const std::string& deviceId) override { calls.push_back("unpair " + deviceId); }
  void reset() override { calls.push_back("reset"); }
  void changeSaveDir(const std::filesystem::path& folder) override {
    calls.push_back("changeSaveDir " + folder.string());
  }
  void closeGuide() override { calls.push_back("closeGuide"); }
  void setStartWithWindows(bool enabled) override {
    calls.push_back(enabled ? "setStartWithWindows on" : "setStartWithWindows off");
  }

  std::vector<std::string> calls;
  std::vector<desktop::NetworkProblem> putAside;
  std::vector<SentFiles> sent;
};

// A ready receiver past the first run, with the given phones and received file names.
inline std::shared_ptr<desktop::AppState> readyState(std::vector<Phone> phones = {},
                                                     const std::vector<std::string>& files = {}) {
  return sampleState(desktop::ReceiverStatus::ready, std::move(phones), files);
}

// The named child, failing the test when there is none.
template <class Widget>
Widget* child(const QObject& parent, const QString& name) {
  auto* found = parent.findChild<Widget*>(name);
  if (!found) ADD_FAILURE() << "no child named " << name.toStdString();
  return found;
}

// Runs the queued work of the event loop: posted calls, zero-time timers, deferred deletes.
void settle();

// A left-button press and release at a point of the widget, as a click of the mouse.
void click(QWidget* widget, QPoint at);
// A key press and release sent to the widget.
void pressKey(QWidget* widget, int key);

// Runs action once a dialog opened by the code under test is on screen.
void whenModalShown(std::function<void(QWidget* dialog)> action);

}  // namespace tolka::test
