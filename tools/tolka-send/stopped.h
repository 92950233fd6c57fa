#pragma once
// Why a transfer in either direction cannot go on, as one line for the user.
#include "tools/tolka-send/link.h"

#include <stdexcept>
#include <string>

namespace tolka::send {

class TransferStopped : public std::runtime_error {
 public:
  TransferStopped(const std::string& message, bool transferGone)
      : std::runtime_error(message), transferGone(transferGone) {}
  bool transferGone;  // the computer no longer holds the transfer: forget it
};

// A refusal that ends the work: "pair again" after "unauthorized", else the computer's own words,
// after `context` (such as the file concerned).
TransferStopped refusal(const std::string& computer, const ServerError& error, const std::string& context = "");
// An answer that does not follow the protocol.
TransferStopped misunderstanding(const std::string& computer, const std::exception& error);

}  // namespace tolka::send
