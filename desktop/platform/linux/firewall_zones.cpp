/*
 * Judges firewall zones and puts the result into the networks and rule texts of a NetworkReading.
 * opensTcpPort decides for one zone from its target, its own ports and those of its services.
 * readingOfZones gets its answers through the callback it is given, sorts each network as trusted
 * or public, and merges the answers into one Public and one Private rule.
 */
#include "desktop/platform/linux/firewall_zones.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tolka::desktop {

namespace {

// Text that is not wholly a number matches nothing, so "52000-" and "80x" are refused. For
// "52000-53000" the dash is at 5, low is 52000 and high 53000, so port 52530 is covered; both ends
// count.
bool coversPort(const FirewallPort& entry, std::uint16_t port) {
  if (entry.protocol != "tcp") return false;
  const std::string_view text = entry.port;
  const std::size_t dash = text.find('-');
  const auto number = [](std::string_view digits, unsigned& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
  };
  unsigned low = 0;
  unsigned high = 0;
  if (dash == std::string_view::npos) {
    if (!number(text, low)) return false;
    high = low;
  } else if (!number(text.substr(0, dash), low) || !number(text.substr(dash + 1), high)) {
    return false;
  }
  return low <= port && port <= high;
}

bool anyCovers(const std::vector<FirewallPort>& entries, std::uint16_t port) {
  return std::any_of(entries.begin(), entries.end(), [port](const FirewallPort& entry) { return coversPort(entry, port); });
}

// A rule text in the form the decision step reads.
std::string ruleText(bool allow, const char* profile, const std::string& program) {
  return std::string("v2.30|Action=") + (allow ? "Allow" : "Block") + "|Active=TRUE|Dir=In|Protocol=6|Profile=" + profile +
         "|App=" + program + "|";
}

}  // namespace

// Only the ACCEPT target decides by itself. With any other target, DROP included, a listed port
// still opens the zone.
bool opensTcpPort(const FirewallZone& zone, std::uint16_t port) {
  if (zone.target == "ACCEPT") return true;
  return anyCovers(zone.ports, port) ||
         std::any_of(zone.servicePorts.begin(), zone.servicePorts.end(),
                     [port](const std::vector<FirewallPort>& service) { return anyCovers(service, port); });
}

bool isTrustedZone(const std::string& zone) {
  static constexpr std::array<std::string_view, 4> trusted{"home", "work", "internal", "trusted"};
  return std::find(trusted.begin(), trusted.end(), zone) != trusted.end();
}

NetworkReading readingOfZones(const std::vector<ZonedNetwork>& networks,
                              const std::function<bool(const std::string& zone)>& zoneOpensPort,
                              const std::string& program) {
  NetworkReading reading;
  // With no public network this stays true, so the Public rule then says Allow.
  bool publicOpen = true;
  bool privateOpen = zoneOpensPort(privateZone);
  for (const ZonedNetwork& network : networks) {
    const bool trusted = isTrustedZone(network.zone);
    reading.networks.push_back({network.name, trusted ? 1 : 0});
    // A reference, so the next line updates the category's own flag. One closed zone keeps it
    // false for good, and later zones of that category are no longer asked about.
    bool& open = trusted ? privateOpen : publicOpen;
    open = open && zoneOpensPort(network.zone);
  }
  reading.ruleTexts = {ruleText(publicOpen, "Public", program), ruleText(privateOpen, "Private", program)};
  return reading;
}

}  // namespace tolka::desktop
