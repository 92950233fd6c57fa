/*
 * Supplies the Linux texts about the firewall and sign-in, and the programs that open the matching
 * settings. Two of the texts are built around a network's name, which goes in unchanged; the
 * others are fixed.
 */
#include "desktop/platform/wording.h"

namespace tolka::desktop {

// Linux desktops have no network-access prompt of their own; a firewall, when one runs, may ask.
FirewallExplanation firewallExplanation() {
  return {"Tolka is about to open itself to your local network. That lets your phone send files to this computer.",
          "If your firewall asks about Tolka:",
          {"Allow it on your home or work network.", "Click \"Allow\"."}};
}

std::string publicNetworkAdvice(const std::string& networkName) {
  // The name appears twice, first in the explanation and then as a step of the settings path, so
  // both must stay the same.
  return "Your firewall treats “" + networkName +
         "” as a public network and keeps Tolka closed there. If it’s your home or work network, put it in a "
         "trusted zone: Network settings ▸ " +
         networkName + " ▸ Firewall zone ▸ Home.";
}

std::string firewallAdvice(const std::string& networkName) {
  return "Your firewall keeps Tolka closed on “" + networkName +
         "”. To open it: in the window that opens, allow Tolka’s port for the zone of this network.";
}

StartupSwitchWording startupSwitchWording() {
  // The unit name repeats receiverServiceName and must change with it. In the command systemctl
  // adds the .service suffix itself, and --now also stops the running service.
  return {"Start Tolka when you sign in", "It waits in the tray, so your phone can send files after a restart too.",
          "The receiver service tolka-receiver.service is enabled and receives files from sign-in on, so this "
          "window does not start then. To have it start instead: systemctl --user disable --now tolka-receiver"};
}

SettingsCommand networkSettingsCommand() { return {"nm-connection-editor", {}}; }

SettingsCommand firewallSettingsCommand() { return {"firewall-config", {}}; }

}  // namespace tolka::desktop
