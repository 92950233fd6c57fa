/*
 * Repeats work by arming a one-shot timer again from its own handler.
 */
#include "desktop/periodic.h"

namespace tolka::desktop {

void repeatEvery(boost::asio::steady_timer& timer, std::chrono::steady_clock::duration period,
                 std::weak_ptr<const bool> alive, std::function<void()> work) {
  timer.expires_after(period);
  timer.async_wait([&timer, period, alive, work = std::move(work)](boost::system::error_code ec) mutable {
    if (ec || alive.expired()) return;
    work();
    // Armed only after work returns, so the time work takes adds to the period.
    repeatEvery(timer, period, std::move(alive), std::move(work));
  });
}

}  // namespace tolka::desktop
