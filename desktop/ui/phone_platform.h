#pragma once
// What the screens make of the platform a phone reported when it paired: its icon, and how to get
// it to fetch what waits for it (the app, or the page a phone's browser keeps open).
#include "shared_ui/theme.h"

#include <string>

namespace tolka::ui {

// iPhone, Android phone (each also in its browser), terminal, or any device.
Icon platformIcon(const std::string& platform);

// "Open Tolka on NAME to receive", or "Open the Tolka page on NAME to receive" for a phone that
// paired in its browser.
std::string openToReceive(const std::string& name, const std::string& platform);

}  // namespace tolka::ui
