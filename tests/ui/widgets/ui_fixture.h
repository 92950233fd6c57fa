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
  void dispatch(desktop::Command command) override {
    std::visit([this](const auto& c) { record(c); }, command);
  }

  // Each command as a line: its name, and its argument where it has one.
  std::vector<std::string> calls;
  std::vector<desktop::NetworkProblem> putAside;
  std::vector<SentFiles> sent;

 private:
  void record(const desktop::StartIfReady&) { calls.push_back("startIfReady"); }
  void record(const desktop::AcknowledgeFirewall&) { calls.push_back("acknowledgeFirewall"); }
  void record(const desktop::ShowPairingCode&) { calls.push_back("showPairingCode"); }
  void record(const desktop::OpenGuide&) { calls.push_back("openGuide"); }
  void record(const desktop::PutAsideNetworkWarning& c) {
    calls.push_back("putAsideNetworkWarning");
    putAside.push_back(c.problem);
  }
  void record(const desktop::SendToPhone& c) {
    calls.push_back("sendToPhone");
    sent.push_back({c.deviceId, c.files});
  }
  void record(const desktop::CancelTransfer& c) { calls.push_back("cancelTransfer " + c.transferId); }
  void record(const desktop::CancelOutgoing& c) { calls.push_back("cancelOutgoing " + c.transferId); }
  void record(const desktop::Quit&) { calls.push_back("quit"); }
  void record(const desktop::AnswerPairing& c) { calls.push_back(c.approve ? "answerPairing yes" : "answerPairing no"); }
  void record(const desktop::HidePairingCode&) { calls.push_back("hidePairingCode"); }
  void record(const desktop::DismissJustPaired&) { calls.push_back("dismissJustPaired"); }
  void record(const desktop::Unpair& c) { calls.push_back("unpair " + c.deviceId); }
  void record(const desktop::Reset&) { calls.push_back("reset"); }
  void record(const desktop::ChangeSaveDir& c) { calls.push_back("changeSaveDir " + c.folder.string()); }
  void record(const desktop::CloseGuide&) { calls.push_back("closeGuide"); }
  void record(const desktop::SetStartWithWindows& c) {
    calls.push_back(c.enabled ? "setStartWithWindows on" : "setStartWithWindows off");
  }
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
