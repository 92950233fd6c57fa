#pragma once
// The network check, once at start and then every period: the problems that keep phones out, and
// those the user put aside with "Not now", which stay hidden for the run while they last.
#include "desktop/network_check.h"
#include "desktop/network_problem.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace tolka::desktop {

class NetworkWatch {
 public:
  // changed: a check found other problems than the last one.
  NetworkWatch(boost::asio::any_io_executor executor, NetworkReader reader, std::chrono::steady_clock::duration period,
               std::function<void()> changed);
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  void start();
  void stop();
  void putAside(NetworkProblem problem);
  // The problems found and not put aside, in the order found.
  std::vector<NetworkProblem> warnings() const;

 private:
  void runCheck();
  boost::asio::awaitable<void> check();

  boost::asio::any_io_executor executor_;
  NetworkReader reader_;
  std::chrono::steady_clock::duration period_;
  std::function<void()> changed_;
  boost::asio::steady_timer timer_;
  std::vector<NetworkProblem> problems_;
  std::unordered_set<NetworkProblem, NetworkProblemHash> putAside_;
  // Checks that end after the watch is gone check this first.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace tolka::desktop
