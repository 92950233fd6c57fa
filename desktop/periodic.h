#pragma once
// Work repeated on the engine at a fixed period.
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace tolka::desktop {

// Runs work every period until the timer is cancelled or its owner (alive) is gone.
void repeatEvery(boost::asio::steady_timer& timer, std::chrono::steady_clock::duration period,
                 std::weak_ptr<const bool> alive, std::function<void()> work);

}  // namespace tolka::desktop
