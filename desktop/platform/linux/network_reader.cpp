// The connected networks from NetworkManager and their firewall zones from firewalld, both over
// the system bus. Rules that only root may read (nftables, ufw) stay out of reach.
#include "core/receiver/receiver_options.h"
#include "desktop/network_check.h"
#include "desktop/platform/linux/firewall_zones.h"
#include "desktop/platform/linux/system_bus.h"
#include "desktop/startup.h"

#include <map>

namespace tolka::desktop {

namespace {

constexpr const char* networkManager = "org.freedesktop.NetworkManager";
constexpr const char* networkManagerObject = "/org/freedesktop/NetworkManager";
constexpr const char* firewalld = "org.fedoraproject.FirewallD1";
constexpr const char* firewalldObject = "/org/fedoraproject/FirewallD1";
constexpr const char* firewalldZones = "org.fedoraproject.FirewallD1.zone";

constexpr std::int64_t activated = 2;  // NMActiveConnectionState

struct ConnectedInterface {
  std::string name;       // the connection's name, as the network menu shows it
  std::string interface;  // its IP interface
};

std::vector<ConnectedInterface> connectedInterfaces(SystemBus& bus) {
  std::vector<ConnectedInterface> connected;
  const auto active = bus.property(networkManager, networkManagerObject, networkManager, "ActiveConnections");
  if (!active) return connected;
  for (const BusValue& path : active->list()) {
    const auto properties = bus.call(networkManager, path.text(), "org.freedesktop.DBus.Properties", "GetAll",
                                     {"org.freedesktop.NetworkManager.Connection.Active"});
    if (!properties || properties->empty()) continue;
    const BusValue& connection = properties->front();
    // The loopback interface is no network a phone could come from.
    if (connection["State"].number() != activated || connection["Type"].text() == "loopback") continue;
    const BusValue::List& devices = connection["Devices"].list();
    if (devices.empty()) continue;
    // The IP interface is the one firewalld zones; a device without one of its own uses its name.
    std::string interface;
    for (const char* property : {"IpInterface", "Interface"}) {
      const auto name = bus.property(networkManager, devices.front().text(), "org.freedesktop.NetworkManager.Device", property);
      if (name && !name->text().empty()) {
        interface = name->text();
        break;
      }
    }
    if (!interface.empty()) connected.push_back({connection["Id"].text(), interface});
  }
  return connected;
}

std::vector<FirewallPort> portsOf(const BusValue& entries) {
  std::vector<FirewallPort> ports;
  for (const BusValue& entry : entries.list()) {
    const BusValue::List& pair = entry.list();
    if (pair.size() == 2) ports.push_back({pair[0].text(), pair[1].text()});
  }
  return ports;
}

// Whether firewalld lets Tolka's port in through the zone; an unknown zone lets nothing in.
bool zoneOpens(SystemBus& bus, const std::string& zone, std::uint16_t port) {
  const auto settings = bus.call(firewalld, firewalldObject, firewalldZones, "getZoneSettings2", {zone});
  if (!settings || settings->empty()) return false;
  FirewallZone read{settings->front()["target"].text(), portsOf(settings->front()["ports"]), {}};
  for (const BusValue& service : settings->front()["services"].list()) {
    const auto serviceSettings = bus.call(firewalld, firewalldObject, firewalld, "getServiceSettings2", {service.text()});
    if (serviceSettings && !serviceSettings->empty()) read.servicePorts.push_back(portsOf(serviceSettings->front()["ports"]));
  }
  return opensTcpPort(read, port);
}

}  // namespace

NetworkReading readNetworks() {
  const auto bus = SystemBus::connect();
  if (!bus) return {};
  const std::vector<ConnectedInterface> connected = connectedInterfaces(*bus);
  if (connected.empty()) return {};
  // Without firewalld nothing here keeps phones out that a desktop program could see.
  const auto defaultZone = bus->call(firewalld, firewalldObject, firewalld, "getDefaultZone");
  if (!defaultZone || defaultZone->empty()) return {};

  std::vector<ZonedNetwork> networks;
  for (const ConnectedInterface& network : connected) {
    const auto zone = bus->call(firewalld, firewalldObject, firewalldZones, "getZoneOfInterface", {network.interface});
    // An interface bound to no zone is in the default zone.
    const bool bound = zone && !zone->empty() && !zone->front().text().empty();
    networks.push_back({network.name, bound ? zone->front().text() : defaultZone->front().text()});
  }
  const std::uint16_t port = core::ReceiverOptions().preferredPort;
  std::map<std::string, bool> opens;
  const auto zoneOpensPort = [&](const std::string& zone) {
    auto known = opens.find(zone);
    if (known == opens.end()) known = opens.emplace(zone, zoneOpens(*bus, zone, port)).first;
    return known->second;
  };
  return readingOfZones(networks, zoneOpensPort, programPath().string());
}

}  // namespace tolka::desktop
