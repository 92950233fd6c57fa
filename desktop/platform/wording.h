#pragma once
// Texts and commands that name a feature of the system: the firewall prompt before the first
// start and the network warnings. Each platform words them for the features it has.
#include <string>
#include <vector>

namespace tolka::desktop {

// What the first-run page says about the system's question before the service first listens.
struct FirewallExplanation {
  std::string prompt;  // what is about to happen and why it matters
  std::string when;    // the line before the steps
  std::vector<std::string> steps;
};
FirewallExplanation firewallExplanation();

// The body of a network warning: a public network that would let Tolka in once made private, or
// a firewall that keeps Tolka out whatever the network.
std::string publicNetworkAdvice(const std::string& networkName);
std::string firewallAdvice(const std::string& networkName);

// The settings switch that starts the program when the user signs in.
struct StartupSwitchWording {
  std::string title;
  std::string subtitle;
  // Under the switch while the system's own service receives from sign-in instead; empty on
  // systems without one.
  std::string heldBack;
};
StartupSwitchWording startupSwitchWording();

// A settings program started from a network warning, not waited for.
struct SettingsCommand {
  std::string program;
  std::vector<std::string> arguments;
};
SettingsCommand networkSettingsCommand();
SettingsCommand firewallSettingsCommand();

}  // namespace tolka::desktop
