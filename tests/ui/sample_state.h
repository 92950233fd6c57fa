#pragma once
// Snapshots made to order for the widget tests and the screenshots: no phone, no service.
#include "desktop/app_state.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tolka::test {

using Phone = decltype(desktop::AppState::devices)::value_type;

Phone phone(const std::string& id, const std::string& name, const std::string& platform = "android");

// A local wall-clock time in the test's zone.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute);

// An invitation of "studio-desktop" with the given secret; made up, it pairs nothing.
core::PairingInvite sampleInvite(const std::string& secret = "c2VjcmV0LXNlY3JldC1zZWNyZXQ");

// A receiver on "studio-desktop" past the first run, with the given phones and received files.
std::shared_ptr<desktop::AppState> sampleState(desktop::ReceiverStatus status, std::vector<Phone> phones = {},
                                               const std::vector<std::string>& fileNames = {});

}  // namespace tolka::test
