/*
 * Turns what the system reports about the computer into a path, a name to show and a list of IPv4
 * addresses. For the list, interfaces are dropped by name, then addresses by prefix, and the rest
 * are sorted by rank. No result depends on an earlier call.
 */
#include "core/system.h"

#include "core/files.h"
#include "core/text.h"

#include <algorithm>
#include <regex>

namespace tolka::core {

std::optional<std::filesystem::path> environmentPath(const char* name) {
  std::optional<std::string> value = environment(name);
  // A variable set to nothing counts as unset.
  if (!value || value->empty()) return std::nullopt;
  return pathFromUtf8(*value);
}

std::string displayName() { return displayNameOf(hostName()); }

std::string displayNameOf(std::string name) {
  static constexpr std::string_view suffix = ".local";
  // Case matters here: "studio.local" becomes "studio", but "studio.LOCAL" stays whole.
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
  // Words match anywhere in the lower-cased name, prefixes only at its start, since short ones
  // such as "tap" could occur inside unrelated names.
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

std::vector<std::string> rankAddresses(const std::vector<NetworkInterface>& interfaces) {
  std::vector<std::string> addresses;
  for (const NetworkInterface& interface : interfaces) {
    if (isSkippedInterface(interface.name)) continue;
    for (const std::string& address : interface.ipv4) {
      // Other devices cannot reach loopback, and link-local addresses are not routed.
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
