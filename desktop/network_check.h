#pragma once
// Finds the connected networks on which the system firewall would keep phones out.
#include "desktop/network_problem.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolka::desktop {

// A connected network as the system reports it. category: 0 public, 1 private, 2 domain.
struct ConnectedNetwork {
  std::string name;
  int category = 0;

  bool operator==(const ConnectedNetwork&) const = default;
};

// What the reading step gathers from the system.
struct NetworkReading {
  std::vector<ConnectedNetwork> networks;        // in the system's order
  std::vector<std::string> ruleTexts;            // firewall rules, one text per rule
  std::set<std::string> firewallOff;             // of "Public", "Private", "Domain"
};

// The decision step: the networks on which inbound connections to programPath are blocked, in
// network order. Without an inbound rule of the program's own, nothing is reported.
std::vector<NetworkProblem> findNetworkProblems(const std::vector<ConnectedNetwork>& networks,
                                                const std::vector<std::string>& ruleTexts,
                                                const std::set<std::string>& firewallOff,
                                                std::string_view programPath);

using NetworkReader = std::function<NetworkReading()>;

// The platform's reading step. What cannot be read is left out; on Windows a failed COM call
// fails the whole reading with its code (the check then keeps its previous problems).
NetworkReading readNetworks();

// Runs reader on a new worker thread and decides on the caller's executor, for the running
// program. A failure of the reader is rethrown here.
boost::asio::awaitable<std::vector<NetworkProblem>> networkProblems(NetworkReader reader = readNetworks);

}  // namespace tolka::desktop
