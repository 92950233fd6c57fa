#pragma once
// The running log of the terminal: each snapshot of the controller is compared with the one
// before it and what changed becomes lines (the service is ready, a new pairing code, a phone
// paired, files received, transfers progressing and ending, warnings).
#include "desktop/app_state.h"

#include <chrono>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tolka::tools {

class StateLog {
 public:
  StateLog(std::ostream& out, bool drawQr);

  // The state already known when the log starts; nothing is printed for it.
  void seed(std::shared_ptr<const desktop::AppState> state) { shown_ = std::move(state); }
  void show(std::shared_ptr<const desktop::AppState> state);
  // Whether new invitations are shown here (false while `tolka-receiver pair` shows them in a
  // terminal of its own, or when this output is a log).
  void showInvitations(bool shown) { invitationsShown_ = shown; }
  // The latest state, the one the commands act on.
  const desktop::AppState& shown() const { return *shown_; }

  // Progress lines are at least this far apart per transfer.
  static constexpr std::chrono::seconds progressLineInterval{3};

 private:
  void showStatus(const desktop::AppState& before, const desktop::AppState& now);
  void showInvite(const desktop::AppState& before, const desktop::AppState& now);
  void showDevices(const desktop::AppState& before, const desktop::AppState& now);
  void showIncoming(const desktop::AppState& before, const desktop::AppState& now);
  void showOutgoing(const desktop::AppState& before, const desktop::AppState& now);
  void showWarnings(const desktop::AppState& before, const desktop::AppState& now);
  // True when a progress line about the transfer is due now (and notes that it was printed).
  bool progressLineDue(const std::string& transferId);
  void forgetEnded(const desktop::AppState& now);

  std::ostream& out_;
  bool drawQr_;
  bool invitationsShown_ = true;
  std::shared_ptr<const desktop::AppState> shown_ = std::make_shared<desktop::AppState>();
  std::map<std::string, std::chrono::steady_clock::time_point> progressPrintedAt_;
};

}  // namespace tolka::tools
