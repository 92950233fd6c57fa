#pragma once
// Why a transfer in either direction cannot go on, as one line for the user.
#include "peer/client.h"
#include "tools/tolka-send/exit_codes.h"
#include "tools/tolka-send/link.h"

#include <stdexcept>
#include <string>

namespace tolka::send {

class TransferStopped : public Failure {
 public:
  TransferStopped(const std::string& message, bool transferGone, ExitCode code = ExitCode::failure)
      : Failure(message, code), transferGone(transferGone) {}
  bool transferGone;  // the computer no longer holds the transfer: forget it
};

// A refusal that ends the work: "pair again" after "unauthorized", else the computer's own words,
// after `context` (such as the file concerned).
TransferStopped refusal(const std::string& computer, const ServerError& error, const std::string& context = "");
// Another computer answers at the paired address: waiting for the right one would only hide that
// the pairing is stale (the computer was reinstalled) or something stands in between.
TransferStopped wrongComputer(const std::string& computer, const peer::PinMismatch& error);
// An answer that does not follow the protocol.
TransferStopped misunderstanding(const std::string& computer, const std::exception& error);

}  // namespace tolka::send
