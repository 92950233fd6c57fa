#pragma once
// The terminal front end of tolka-receiver: commands read line by line, the pairing question,
// one line per received file or ended transfer, and the progress of files sent to phones.
#include "core/async/one_shot.h"
#include "core/receiver.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/signal_set.hpp>

#include <chrono>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  void listOutbox();
  // The one paired phone with that id or name; says why when there is none.
  std::optional<core::PairedDevice> findPhone(const std::string& nameOrId);
  boost::asio::awaitable<void> unpair(std::string nameOrId);
  boost::asio::awaitable<void> cancel(std::string transferId);
  // words: the phone's name or id, then the paths.
  boost::asio::awaitable<void> send(std::vector<std::string> words);
  boost::asio::awaitable<void> cancelOutgoing(std::string transferId);
  void showProgress(const core::OutgoingProgress& progress);

  // Progress lines are at least this far apart per transfer.
  static constexpr std::chrono::seconds progressLineInterval{3};

  core::TolkaReceiver& receiver_;
  boost::asio::signal_set& stopSignals_;
  std::ostream& out_;
  bool loopbackOnly_;
  bool drawQr_;
  std::shared_ptr<core::OneShot<bool>> pendingAnswer_;
  // Per outgoing transfer: the latest progress and when a line about it was last printed.
  struct Sending {
    core::OutgoingProgress latest;
    std::optional<std::chrono::steady_clock::time_point> printedAt;
  };
  std::map<std::string, Sending> sending_;
};

}  // namespace tolka::tools
