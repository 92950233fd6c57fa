#pragma once
// firewalld's zones turned into the networks and rules that the network check judges.
#include "desktop/network_check.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolka::desktop {

// A port entry as firewalld lists it: ("52530", "tcp") or a range ("52000-53000", "tcp").
struct FirewallPort {
  std::string port;
  std::string protocol;
};

// What decides whether a zone lets a connection in: its target, its own ports and the ports of
// the services it enables.
struct FirewallZone {
  std::string target;  // "default", "ACCEPT", "DROP", "%%REJECT%%"
  std::vector<FirewallPort> ports;
  std::vector<std::vector<FirewallPort>> servicePorts;
};

bool opensTcpPort(const FirewallZone& zone, std::uint16_t port);

// The zones meant for networks the user trusts; every other zone is judged as a public network.
bool isTrustedZone(const std::string& zone);
// Where a network goes when the user makes it trusted, as the warning tells them to.
inline constexpr const char* privateZone = "home";

// A connected network and the firewall zone of its interface.
struct ZonedNetwork {
  std::string name;
  std::string zone;
};

// The networks with the category of their zone, and one inbound rule of program per category
// that allows it when every zone of that category opens the port (the private one also counting
// the zone a public network would be moved to), and blocks it otherwise.
NetworkReading readingOfZones(const std::vector<ZonedNetwork>& networks,
                              const std::function<bool(const std::string& zone)>& zoneOpensPort,
                              const std::string& program);

}  // namespace tolka::desktop
