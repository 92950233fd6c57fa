#pragma once
// Texts the terminal shows in more than one place, in the receiver's own terminal and in those
// of `tolka-receiver pair`, `devices` and `status`.
#include "desktop/app_state.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolka::tools {

int percentOf(std::int64_t done, std::int64_t total);
// "1 file", "3 files"
std::string countOf(std::size_t n, const char* one, const char* many);
// "Starting…", "Ready to receive", "Not running"
std::string_view statusText(desktop::ReceiverStatus status);
// Whether phones find this computer by name, and why not.
std::string findingByNameText(const desktop::AppState& state);
std::string warningText(const desktop::NetworkProblem& problem);

// The invitation as the terminal shows it: the page's address, the app's text, and the QR code
// last, so that it is what stays on an 80 × 24 screen. `renew` says how to get a new code.
// Shown to the one at the terminal only, never logged.
std::string invitationText(const std::string& pageAddress, const std::string& uri, bool drawQr, std::string_view renew);
// "Pair with "Pixel" (android)? [y/N] "
std::string pairingQuestion(const desktop::PhoneInfo& phone);
// The lines of `status`: name, state, addresses, port, warnings.
std::string statusReport(const desktop::AppState& state);
// The lines of `devices`.
std::string devicesReport(const std::vector<desktop::Phone>& devices);
// The one paired phone with that id or name, else why there is none.
std::variant<desktop::Phone, std::string> findPhone(const std::vector<desktop::Phone>& devices, const std::string& nameOrId);
// What the user does about a firewall for phones to reach `port`, on this platform.
std::string firewallNote(std::uint16_t port, std::uint16_t usualPort);

}  // namespace tolka::tools
