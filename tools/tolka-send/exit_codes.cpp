/*
 * Maps an exception to an exit code by its type: a Failure brings its own code, other known types
 * have fixed ones, and the rest become ExitCode::failure.
 */
#include "tools/tolka-send/exit_codes.h"

#include "peer/client.h"
#include "tools/tolka-send/cli.h"
#include "tools/tolka-send/link.h"

namespace tolka::send {

ExitCode exitCodeOf(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const Failure*>(&error)) return failure->code;
  if (dynamic_cast<const UsageError*>(&error)) return ExitCode::usage;
  if (dynamic_cast<const peer::PinMismatch*>(&error)) return ExitCode::wrongCertificate;
  if (const auto* answer = dynamic_cast<const ServerError*>(&error)) {
    if (answer->status == 401 || answer->status == 403) return ExitCode::refused;
    // So a 507 ends with 73, a 500 with 1.
    if (answer->status == 507) return ExitCode::diskFull;
  }
  return ExitCode::failure;
}

}  // namespace tolka::send
