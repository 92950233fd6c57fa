/*
 * Reads facts about the computer from the operating system: environment variables, the host name
 * and the IPv4 addresses. Addresses pass through two stages: one lists them grouped by interface,
 * the other drops unsuitable ones and puts the likeliest home or office address first. The second
 * stage works only on the list it is given, so it can run on made-up interfaces. No result is
 * cached, so a changed network shows at the next call.
 */
#include "core/system.h"

#include "core/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <system_error>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

namespace tolka::core {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// A variable set to nothing counts as unset here, while environment() returns it as an empty
// string.
std::optional<std::filesystem::path> environmentPath(const char* name) {
  std::optional<std::string> value = environment(name);
  if (!value || value->empty()) return std::nullopt;
  return std::filesystem::path(std::move(*value));
}

std::string hostName() {
  std::array<char, 256> buffer{};
  // The last byte is held back and stays zero, so the text ends even if a long name was cut
  // without a terminator.
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  return buffer.data();
}

std::string displayName() { return displayNameOf(hostName()); }

std::string displayNameOf(std::string name) {
  static constexpr std::string_view suffix = ".local";
  // Only one suffix goes, and case matters: "studio.local" gives "studio", "studio.LOCAL" stays.
  if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  return name;
}

namespace {

bool isSkippedInterface(std::string_view interface) {
  const std::string name = asciiLower(interface);
  static constexpr std::string_view skippedWords[] = {
      "vethernet", "virtualbox", "vmware", "hyper-v", "wsl",   "docker", "loopback",
      "tailscale", "zerotier",   "utun",   "bridge",  "vnic",  "vmnet",  "ipsec",
      "ppp",       "awdl",       "llw"};
  // Linux names its container bridges, virtual pairs and tunnels differently.
  static constexpr std::string_view skippedPrefixes[] = {"veth", "virbr", "br-", "docker", "lxc", "lxd",
                                                         "vnet", "zt",    "wg",  "tun",    "tap"};
  // Words match anywhere in the lower-cased name, prefixes only at its start: "br-1a2b" is skipped
  // but "br0" is kept.
  return std::any_of(std::begin(skippedWords), std::end(skippedWords),
                     [&](std::string_view word) { return name.find(word) != std::string::npos; }) ||
         std::any_of(std::begin(skippedPrefixes), std::end(skippedPrefixes),
                     [&](std::string_view prefix) { return name.starts_with(prefix); });
}

int addressRank(const std::string& address) {
  static const std::regex privateB(R"(^172\.(1[6-9]|2\d|3[01])\.)");
  if (address.starts_with("192.168.")) return 0;
  if (address.starts_with("10.")) return 1;
  if (std::regex_search(address, privateB)) return 2;
  return 3;
}

}  // namespace

std::vector<NetworkInterface> networkInterfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    throw std::system_error(errno, std::generic_category(), "Could not list the network interfaces");
  }
  std::vector<NetworkInterface> interfaces;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must precede the family.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    std::array<char, INET_ADDRSTRLEN> text{};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (!::inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size())) continue;
    // The system lists one entry per address, so an interface with two addresses comes up twice
    // and is merged by name.
    auto it = std::find_if(interfaces.begin(), interfaces.end(),
                           [&](const NetworkInterface& i) { return i.name == entry->ifa_name; });
    if (it == interfaces.end()) it = interfaces.insert(interfaces.end(), {entry->ifa_name, {}});
    it->ipv4.emplace_back(text.data());
  }
  ::freeifaddrs(list);
  return interfaces;
}

std::vector<std::string> rankAddresses(const std::vector<NetworkInterface>& interfaces) {
  std::vector<std::string> addresses;
  for (const NetworkInterface& interface : interfaces) {
    if (isSkippedInterface(interface.name)) continue;
    for (const std::string& address : interface.ipv4) {
      if (address.starts_with("127.") || address.starts_with("169.254.")) continue;
      addresses.push_back(address);
    }
  }
  std::stable_sort(addresses.begin(), addresses.end(), [](const std::string& a, const std::string& b) {
    return addressRank(a) < addressRank(b);
  });
  return addresses;
}

std::vector<std::string> localIPv4Addresses() { return rankAddresses(networkInterfaces()); }

}  // namespace tolka::core
