#pragma once
// What the user asks of the controller, as plain values: the screens, the tray and the terminal
// build one and hand it to the controller's dispatch. Each carries the title its failure is shown
// under. Free of the engine's libraries, like the snapshot.
#include "desktop/network_problem.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolka::desktop {

// Starts once the firewall has been explained, or at once on loopback.
struct StartIfReady {
  static constexpr std::string_view failure = "Could not start Tolka";
};
struct AcknowledgeFirewall {
  static constexpr std::string_view failure = "Could not start Tolka";
};
struct AnswerPairing {
  bool approve = false;
  static constexpr std::string_view failure = "Could not answer the phone";
};
// A fresh pairing code; refused unless the service is ready.
struct ShowPairingCode {
  static constexpr std::string_view failure = "Could not make a pairing code";
};
struct HidePairingCode {
  static constexpr std::string_view failure = "Could not hide the pairing code";
};
struct DismissJustPaired {
  static constexpr std::string_view failure = "Could not close the message";
};
// Forgets the phone and stops everything it has running.
struct Unpair {
  std::string deviceId;
  static constexpr std::string_view failure = "Could not unpair the phone";
};
// Forgets all phones and transfers, then shows a new pairing code.
struct Reset {
  static constexpr std::string_view failure = "Could not reset";
};
struct ChangeSaveDir {
  std::filesystem::path folder;
  static constexpr std::string_view failure = "Could not change the save folder";
};
// Queues files for a phone; an empty list does nothing.
struct SendToPhone {
  std::string deviceId;
  std::vector<std::filesystem::path> files;
  static constexpr std::string_view failure = "Could not queue the files";
};
struct CancelTransfer {
  std::string transferId;
  static constexpr std::string_view failure = "Could not cancel the transfer";
};
struct CancelOutgoing {
  std::string transferId;
  static constexpr std::string_view failure = "Could not cancel the transfer";
};
struct PutAsideNetworkWarning {
  NetworkProblem problem;
  static constexpr std::string_view failure = "Could not put the warning aside";
};
struct OpenGuide {
  static constexpr std::string_view failure = "Could not open the guide";
};
struct CloseGuide {
  static constexpr std::string_view failure = "Could not save the settings";
};
struct SetStartWithWindows {
  bool enabled = false;
  static constexpr std::string_view failure = "Could not save the settings";
};
// Stops the timers, the advertisement and the service, then ends the program (also after a
// failure on the way, which is shown first).
struct Quit {
  static constexpr std::string_view failure = "Could not stop cleanly";
};

using Command = std::variant<StartIfReady, AcknowledgeFirewall, AnswerPairing, ShowPairingCode, HidePairingCode,
                             DismissJustPaired, Unpair, Reset, ChangeSaveDir, SendToPhone, CancelTransfer,
                             CancelOutgoing, PutAsideNetworkWarning, OpenGuide, CloseGuide, SetStartWithWindows, Quit>;

inline std::string_view failureTitle(const Command& command) {
  return std::visit([](const auto& c) { return c.failure; }, command);
}

}  // namespace tolka::desktop
