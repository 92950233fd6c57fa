#pragma once
// A point in time as the short "when" text of the window: "Today 09:05", "Yesterday 23:40",
// "5 Mar", "5 Mar 2023" — always in the computer's local time zone.
#include <chrono>
#include <string>

namespace tolka::ui {

std::string formatWhen(std::chrono::system_clock::time_point time);
// The same, judged against `now` instead of the clock (tests fix it).
std::string formatWhen(std::chrono::system_clock::time_point time, std::chrono::system_clock::time_point now);

}  // namespace tolka::ui
