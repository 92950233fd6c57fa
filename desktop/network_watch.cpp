/*
 * Keeps the latest result of the network check and tells the owner when it differs. start() runs
 * one check at once and lets the timer launch the later ones, each as a detached coroutine.
 * warnings() filters the stored result through putAside_ on every call.
 */
#include "desktop/network_watch.h"

#include "core/log.h"
#include "desktop/periodic.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>

namespace tolka::desktop {

namespace asio = boost::asio;

NetworkWatch::NetworkWatch(asio::any_io_executor executor, NetworkReader reader, std::chrono::steady_clock::duration period,
                           std::function<void()> changed)
    : executor_(executor), reader_(std::move(reader)), period_(period), changed_(std::move(changed)), timer_(executor) {}

void NetworkWatch::start() {
  runCheck();
  repeatEvery(timer_, period_, alive_, [this] { runCheck(); });
}

// Ends the repetition only: a check already under way still finishes and may call changed_.
void NetworkWatch::stop() { timer_.cancel(); }

// changed_ is not called here, so the caller has to ask for warnings() again.
void NetworkWatch::putAside(NetworkProblem problem) { putAside_.insert(std::move(problem)); }

std::vector<NetworkProblem> NetworkWatch::warnings() const {
  std::vector<NetworkProblem> warnings;
  std::copy_if(problems_.begin(), problems_.end(), std::back_inserter(warnings),
               [this](const NetworkProblem& problem) { return !putAside_.contains(problem); });
  return warnings;
}

void NetworkWatch::runCheck() { asio::co_spawn(executor_, check(), asio::detached); }

asio::awaitable<void> NetworkWatch::check() {
  const std::weak_ptr<const bool> alive = alive_;
  std::vector<NetworkProblem> found;
  try {
    auto checking = networkProblems(reader_);
    found = co_await std::move(checking);
  } catch (const std::exception&) {
    core::logAbsorbed(core::LogArea::network, "network check failed");
    co_return;  // the previous problems stay until the next run
  }
  // Expiry is tested first because problems_ goes with the watch. The comparison is ordered: the
  // same problems in another order count as a change.
  if (alive.expired() || found == problems_) co_return;
  core::logger(core::LogArea::network).info("{} network(s) keep phones out", found.size());
  problems_ = std::move(found);
  changed_();
}

}  // namespace tolka::desktop
