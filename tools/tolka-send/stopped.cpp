/*
 * Words a failure as one line for the user and pairs it with an exit code; the exception is
 * returned, not thrown, and transferGone stays false throughout, so none of these tells the caller
 * to forget the transfer.
 */
#include "tools/tolka-send/stopped.h"

namespace tolka::send {

TransferStopped refusal(const std::string& computer, const ServerError& error, const std::string& context) {
  // Checked first because the remedy differs; `context` is dropped here, as the pairing is at
  // fault rather than one file.
  if (error.code == "unauthorized") {
    return TransferStopped("\"" + computer + "\" no longer accepts this device; pair again with: tolka-send pair URI",
                           false, ExitCode::refused);
  }
  // `context` is joined as it stands, so it must bring its own separator: "a.jpg: " gives a.jpg:
  // "desk" refused: …
  return TransferStopped(context + "\"" + computer + "\" refused: " + error.what(), false, exitCodeOf(error));
}

TransferStopped wrongComputer(const std::string& computer, const peer::PinMismatch& error) {
  return TransferStopped("Another computer answers at the address of \"" + computer + "\" (" + error.what() +
                             "); pair again if it was set up anew",
                         false, ExitCode::wrongCertificate);
}

TransferStopped misunderstanding(const std::string& computer, const std::exception& error) {
  // With no code given, the constructor's default ExitCode::failure applies.
  return TransferStopped("\"" + computer + "\" gave an answer this program does not understand: " + error.what(),
                         false);
}

}  // namespace tolka::send
