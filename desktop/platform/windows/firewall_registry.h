#pragma once
// The firewall's state and rules as Windows keeps them in the registry.
#include <set>
#include <string>
#include <vector>

namespace tolka::desktop {

// The text of every firewall rule (REG_SZ values that fit 8192 bytes), in enumeration order.
std::vector<std::string> firewallRules();

// The profiles ("Public", "Private", "Domain") whose firewall is switched off.
std::set<std::string> firewallOff();

}  // namespace tolka::desktop
