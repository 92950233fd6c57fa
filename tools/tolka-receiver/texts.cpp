/*
 * Builds short phrases from numbers and the controller's state; nothing here prints or keeps
 * anything.
 */
#include "tools/tolka-receiver/texts.h"

namespace tolka::tools {

int percentOf(std::int64_t done, std::int64_t total) {
  // An empty transfer counts as complete, which also avoids dividing by zero. The division rounds
  // down, so 999 of 1000 bytes give 99, and 100 appears only once done reaches total.
  return total > 0 ? static_cast<int>(done * 100 / total) : 100;
}

std::string countOf(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string_view statusText(desktop::ReceiverStatus status) {
  switch (status) {
    case desktop::ReceiverStatus::waiting:
    case desktop::ReceiverStatus::starting:
      return "Starting…";
    case desktop::ReceiverStatus::ready:
      return "Ready to receive";
    case desktop::ReceiverStatus::failed:
      return "Not running";
  }
  // Reached only by a value outside the cases above.
  return "Not running";
}

std::string findingByNameText(const desktop::AppState& state) {
  // Advertising wins over an error that may still be set.
  if (state.advertising) return "Phones can find this computer by name";
  if (state.advertiseError) {
    return "Phones cannot find this computer by name (" + *state.advertiseError +
           "); they use the address they paired with";
  }
  return "Phones cannot find this computer by name yet";
}

std::string warningText(const desktop::NetworkProblem& problem) {
  std::string text = "Phones can’t reach this computer on “" + problem.networkName +
                     "”: the firewall keeps Tolka closed there";
  if (problem.fixedByPrivate) text += "; making it a private network would let them in";
  return text;
}

}  // namespace tolka::tools
