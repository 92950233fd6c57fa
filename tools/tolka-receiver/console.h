#pragma once
// The terminal front end of tolka-receiver: commands read line by line become the controller's
// actions, the questions (pairing, reset) are asked and answered here, and the controller's
// snapshots become the running log.
#include "desktop/desktop_app.h"
#include "desktop/front_end.h"
#include "tools/tolka-receiver/state_log.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolka::tools {

// What the program is, its environment and its commands, for --help.
void printUsage(std::ostream& out);

class Console : public desktop::FrontEnd {
 public:
  // endProgram stops the event loop once the controller has shut everything down.
  Console(boost::asio::any_io_executor executor, std::ostream& out, std::ostream& errors, bool drawQr,
          std::function<void()> endProgram);

  // The controller to drive; what it shows at this moment counts as already printed.
  void attach(desktop::DesktopApp& app);
  // Explains the firewall the first time, starts the service and shows the first pairing code.
  boost::asio::awaitable<void> run();
  void onState(const std::shared_ptr<const desktop::AppState>& state);
  // Handles one line of standard input.
  void onLine(const std::string& line);
  // Stops everything and ends the program; later calls do nothing.
  void quit();
  int exitStatus() const { return exitStatus_; }

  // The terminal has no window and no tray: the question and the log lines say it all.
  void showWindow() override {}
  void setTrayTooltip(const std::string&) override {}
  void filesArrived(const std::string&, const std::vector<std::string>&) override {}
  void closeProgram() override;

 private:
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
  std::optional<core::PairedDevice> findPhone(const std::string& nameOrId);
  // Runs an action of the controller, reporting its failure as one line starting with failure.
  void spawn(boost::asio::awaitable<void> action, std::string failure);
  void fail(const std::string& reason);

  boost::asio::any_io_executor executor_;
  std::ostream& out_;
  std::ostream& errors_;
  std::function<void()> endProgram_;
  StateLog log_;
  desktop::DesktopApp* app_ = nullptr;
  // The question the next line answers.
  enum class Question { none, pairing, reset } question_ = Question::none;
  bool quitting_ = false;
  int exitStatus_ = 0;
};

}  // namespace tolka::tools
