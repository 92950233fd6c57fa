#pragma once
// A connected network on which the system firewall would keep phones out.
#include <cstddef>
#include <string>

namespace tolka::desktop {

struct NetworkProblem {
  std::string networkName;
  bool isPublic = false;
  bool fixedByPrivate = false;  // a public network that would let the program in as a private one

  bool operator==(const NetworkProblem&) const = default;
};

struct NetworkProblemHash {
  std::size_t operator()(const NetworkProblem& problem) const;
};

}  // namespace tolka::desktop
