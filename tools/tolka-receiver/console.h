#pragma once
// The terminal front end of tolka-receiver: commands read line by line become the controller's
// actions, the questions (pairing, reset) are asked and answered here, and the controller's
// snapshots become the running log.
#include "desktop/desktop_app.h"
#include "tools/tolka-receiver/state_log.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolka::tools {

// What the program is, its environment and its commands, for --help.
void printUsage(std::ostream& out);

class Console {
 public:
  // endProgram stops the event loop once the controller has shut everything down.
  Console(std::ostream& out, std::ostream& errors, bool drawQr, std::function<void()> endProgram);

  // The controller to drive, on the engine thread; what it shows now counts as already printed.
  void attach(desktop::DesktopApp& app);
  // Explains the firewall the first time and starts the service; the first pairing code follows
  // once it is ready.
  void start();
  void onState(const std::shared_ptr<const desktop::AppState>& state);
  // Handles one line of standard input.
  void onLine(const std::string& line);
  // Stops everything and ends the program; later calls do nothing.
  void quit();
  int exitStatus() const { return exitStatus_; }


 private:
  // The terminal has no window, tray or notifications: the question and the log lines say it
  // all. Errors are printed, and the program ends once the controller has stopped.
  void showError(const std::string& title, const std::string& reason);
  void closeProgram();
  void runCommand(const std::string& command, const std::string& argument);
  void answer(const std::string& line);
  void showPairingCode();
  void listDevices();
  void listOutbox();
  void listFiles(const std::string& query);
  void showStatus();
  void send(const std::string& argument);
  void cancelOutgoing(const std::string& transferId);
  // The one paired phone with that id or name; says why when there is none.
  std::optional<desktop::Phone> findPhone(const std::string& nameOrId);
  void fail(const std::string& reason);

  std::ostream& out_;
  std::ostream& errors_;
  std::function<void()> endProgram_;
  StateLog log_;
  desktop::DesktopApp* app_ = nullptr;
  // The question the next line answers.
  enum class Question { none, pairing, reset } question_ = Question::none;
  bool started_ = false;  // the service has been ready
  bool quitting_ = false;
  bool closed_ = false;
  std::uint64_t shownError_ = 0;
  int exitStatus_ = 0;
};

}  // namespace tolka::tools
