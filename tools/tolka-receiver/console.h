#pragma once
// The terminal front end of tolka-receiver: commands read line by line, the pairing question,
// and one line per received file or ended transfer.
#include "core/async/one_shot.h"
#include "core/receiver.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/signal_set.hpp>

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>

namespace tolka::tools {

class Console {
 public:
  Console(core::TolkaReceiver& receiver, boost::asio::signal_set& stopSignals, std::ostream& out,
          bool loopbackOnly, bool drawQr);

  // The approval callback of the receiver: asks on the terminal and waits for the answer line.
  boost::asio::awaitable<bool> approve(core::DeviceInfo phone);
  // Handles one line of standard input.
  void onLine(const std::string& line);
  void onEvent(const core::ReceiverEvent& event);
  // Prints a fresh invitation (and its QR code on a terminal).
  void showInvite();

  // The user has this long to answer; the receiver itself gives up at 60 s.
  static constexpr std::chrono::seconds answerTime{58};

 private:
  void runCommand(const std::string& command, const std::string& argument);
  void listDevices();
  boost::asio::awaitable<void> unpair(std::string nameOrId);
  boost::asio::awaitable<void> cancel(std::string transferId);

  core::TolkaReceiver& receiver_;
  boost::asio::signal_set& stopSignals_;
  std::ostream& out_;
  bool loopbackOnly_;
  bool drawQr_;
  std::shared_ptr<core::OneShot<bool>> pendingAnswer_;
};

}  // namespace tolka::tools
