#pragma once
// The terminal facts the command-line tools need, in each platform's own form.
#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>

namespace tolka::tools {

enum class Stream { output, errors };

// Whether the stream goes to a terminal (a console on Windows), not to a file or a pipe.
bool isTerminal(Stream stream);
// Whether standard output is a stream of the systemd journal (a service's output): what is
// printed there is kept in the log, where invitations must never go.
bool outputGoesToJournal();
// What stops this program, for another start to tell the user: the service's stop command when
// it runs as a systemd service, else the system's command for this process.
std::string stopCommand(const std::string& serviceName);
// The columns of the terminal standard error goes to; 80 when that cannot be told.
std::size_t terminalColumns();
// time in the computer's own time zone.
std::tm localTime(std::chrono::system_clock::time_point time);
// A closed pipe on a socket or a standard stream is reported as an error, not as a signal that
// ends the program.
void reportBrokenPipesAsErrors();

}  // namespace tolka::tools
