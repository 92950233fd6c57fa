#pragma once
// How tolka-send ends, for scripts: 0 on success, one number per kind of failure. The numbers
// follow sysexits.h, whose meanings match ours, so they never clash with a shell's own (126 and
// up) and read the same as other tools' that use them.
#include <exception>
#include <stdexcept>
#include <string>

namespace tolka::send {

enum class ExitCode : int {
  success = 0,
  failure = 1,            // anything not listed below
  usage = 64,             // EX_USAGE: the command line is wrong
  partial = 66,           // EX_NOINPUT: some files could not be read and were skipped
  unreachable = 69,       // EX_UNAVAILABLE: the computer could not be reached
  diskFull = 73,          // EX_CANTCREAT: the computer has no room for the files
  wrongCertificate = 76,  // EX_PROTOCOL: another computer answers at the paired address
  refused = 77,           // EX_NOPERM: not paired, no longer accepted, or pairing declined
};

// A failure that knows how the program ends because of it.
class Failure : public std::runtime_error {
 public:
  Failure(const std::string& message, ExitCode code) : std::runtime_error(message), code(code) {}
  ExitCode code;
};

// The exit code for a failure that reached main.
ExitCode exitCodeOf(const std::exception& error);

}  // namespace tolka::send
