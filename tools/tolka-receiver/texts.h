#pragma once
// Texts the terminal shows in more than one place.
#include "desktop/app_state.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolka::tools {

int percentOf(std::int64_t done, std::int64_t total);
// "1 file", "3 files"
std::string countOf(std::size_t n, const char* one, const char* many);
// "Starting…", "Ready to receive", "Not running"
std::string_view statusText(desktop::ReceiverStatus status);
// Whether phones find this computer by name, and why not.
std::string findingByNameText(const desktop::AppState& state);
std::string warningText(const desktop::NetworkProblem& problem);

}  // namespace tolka::tools
