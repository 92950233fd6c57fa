#pragma once
// The control socket of a running tolka-receiver. Its owner's `tolka-receiver pair`, `devices`,
// `unpair` and `status` reach the running service through it, one JSON object a line each way:
// the client sends {"command": …}, the service answers with {"print": text} to show,
// {"invite": {"address", "uri"}} to draw, {"ask": question} to answer with
// {"command": "answer", "argument": true or false}, and last {"end": exit status, "error": text}.
// `unpair` names the phone in "argument".
// Systems without local sockets and peer credentials (Windows) have no server, and the commands
// say so.
#include "desktop/settings.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolka::desktop {
class DesktopApp;
struct AppState;
}  // namespace tolka::desktop

namespace tolka::tools {

// The exit status of a command that finds no receiver running.
inline constexpr int notRunningStatus = 4;

class ControlServer {
 public:
  virtual ~ControlServer() = default;
  // Every snapshot of the controller, on the engine thread.
  virtual void onState(const std::shared_ptr<const desktop::AppState>& state) = 0;
};

struct ControlOptions {
  // A client shows the pairing codes and answers for phones (true), or no longer (false).
  std::function<void(bool)> pairingByClient;
  std::chrono::steady_clock::duration inviteLifetime;
};

// Serves the socket of the environment's data folder; none where the platform has no such
// socket. Throws std::runtime_error, with the reason, when the socket cannot be set up.
std::unique_ptr<ControlServer> serveControl(boost::asio::io_context& io, desktop::DesktopApp& app,
                                            const desktop::Environment& environment, ControlOptions options);

// Runs `tolka-receiver COMMAND ARGUMENT...` against the running receiver; the exit status.
int runControlCommand(const std::vector<std::string>& arguments, const desktop::Environment& environment);

}  // namespace tolka::tools
