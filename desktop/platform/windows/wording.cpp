/*
 * Holds the Windows wording for the firewall and sign-in features, with the commands that open the
 * matching settings. Each call builds its result from fixed text and the network name passed in;
 * nothing here asks Windows about its state.
 */
#include "desktop/platform/wording.h"

namespace tolka::desktop {

FirewallExplanation firewallExplanation() {
  return {"Windows is about to ask whether Tolka may use the network. That lets your phone send files to this computer.",
          "When the \"Windows Security\" window appears:",
          {"Make sure \"Private networks\" is ticked.", "Click \"Allow\"."}};
}

std::string publicNetworkAdvice(const std::string& networkName) {
  return "Windows treats “" + networkName +
         "” as a public network, and its firewall keeps Tolka closed there. If it’s your home or work network, make "
         "it private: Settings ▸ Network & internet ▸ Wi-Fi (or Ethernet) ▸ " +
         networkName + " ▸ Private network.";
}

std::string firewallAdvice(const std::string& networkName) {
  return "Windows’ firewall keeps Tolka closed on “" + networkName +
         "”. To open it: in the window that opens, click “Change settings”, then tick Private and Public next to "
         "Tolka, and click OK.";
}

// The last text, heldBack, stays empty because the Windows start-up entry never reports being held
// back.
StartupSwitchWording startupSwitchWording() {
  return {"Start Tolka when you sign in to Windows",
          "It waits in the tray, so your phone can send files after a restart too.", ""};
}

// Explorer is given the ms-settings address because that is a URI, not a program that could be
// started by itself.
SettingsCommand networkSettingsCommand() { return {"explorer.exe", {"ms-settings:network"}}; }

// Opens the list of allowed apps, where the steps of firewallAdvice begin, so the two must change
// together.
SettingsCommand firewallSettingsCommand() {
  return {"control.exe", {"/name", "Microsoft.WindowsFirewall", "/page", "pageConfigureApps"}};
}

}  // namespace tolka::desktop
