/*
 * Runs the address ranking and the host name shortening on fixed lists, so the results don't
 * depend on the network of the machine running the tests.
 */
#include "core/system.h"

#include <gtest/gtest.h>

namespace tolka::core {
namespace {

using Addresses = std::vector<std::string>;

TEST(System, RankAddressesPrefersHomeNetworksAndSkipsVirtualOnes) {
  const std::vector<NetworkInterface> interfaces = {
      {"vEthernet (WSL)", {"172.20.0.1"}},
      {"Wi-Fi", {"10.1.2.3"}},
      {"Ethernet", {"192.168.0.7"}},
      {"lo", {"127.0.0.1"}},
      {"eth1", {"169.254.3.4", "172.15.0.1", "172.31.0.1", "172.16.0.9", "192.168.5.5"}},
      {"docker0", {"172.17.0.1"}},
      {"br-1a2b", {"172.18.0.1"}},
      {"veth12", {"10.9.9.9"}},
      {"virbr0", {"192.168.122.1"}},
      {"wg0", {"10.8.0.2"}},
      {"tailscale0", {"100.64.0.1"}},
      {"VMware Network Adapter VMnet8", {"192.168.200.1"}},
  };
  EXPECT_EQ(rankAddresses(interfaces),
            (Addresses{"192.168.0.7", "192.168.5.5", "10.1.2.3", "172.31.0.1", "172.16.0.9", "172.15.0.1"}));
  EXPECT_TRUE(rankAddresses({}).empty());
}

TEST(System, DisplayNameDropsOnlyATrailingLocal) {
  // One suffix goes, matched by case: pc.local.local keeps one, and .local leaves an empty name.
  const std::pair<std::string, std::string> cases[] = {
      {"annas-mac.local", "annas-mac"}, {"pc", "pc"},           {"pc.LOCAL", "pc.LOCAL"},
      {"pc.local.lan", "pc.local.lan"}, {"pc.local.local", "pc.local"}, {".local", ""},
  };
  for (const auto& [host, shown] : cases) EXPECT_EQ(displayNameOf(host), shown) << host;
  EXPECT_EQ(displayName(), displayNameOf(hostName()));
}

}  // namespace
}  // namespace tolka::core
