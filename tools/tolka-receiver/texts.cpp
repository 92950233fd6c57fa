/*
 * Puts the application's state into the words the terminal shows, returned as strings for the
 * caller to print. The longer texts are built from the shorter ones: statusReport() joins
 * statusText(), findingByNameText() and warningText(), and invitationText() can append the drawing
 * of qrTerminalText(). findPhone() turns what a user typed into a phone, or into the sentence that
 * says why it could not.
 */
#include "tools/tolka-receiver/texts.h"

#include "core/text.h"
#include "tools/tolka-receiver/qr_text.h"

namespace tolka::tools {

int percentOf(std::int64_t done, std::int64_t total) {
  // Multiplying first keeps the fraction, and the division rounds down: 999 of 1000 gives 99, so
  // 100 waits for the last byte. A total of zero counts as complete, which also avoids dividing by
  // it.
  return total > 0 ? static_cast<int>(done * 100 / total) : 100;
}

std::string countOf(std::size_t n, const char* one, const char* many) {
  // Zero takes the plural, as in "0 files".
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
  // Gives a result for a value that no case names.
  return "Not running";
}

std::string findingByNameText(const desktop::AppState& state) {
  // Advertising is tested first, so an error that is still set does not show while the name can be
  // found.
  if (state.advertising) return "Phones can find this computer by name";
  if (state.advertiseError) {
    return "Phones cannot find this computer by name: " + *state.advertiseError +
           "; they use the address they paired with";
  }
  return "Phones cannot find this computer by name yet";
}

std::string warningText(const desktop::NetworkProblem& problem) {
  std::string text = "Phones can’t reach this computer on “" + problem.networkName +
                     "”: the firewall keeps Tolka closed there";
  if (problem.fixedByPrivate) text += "; making it a private network would let them in";
  return text;
}

std::string invitationText(const std::string& pageAddress, const std::string& uri, bool drawQr, std::string_view renew) {
  // Every phone has a camera, so the page's address comes first; the app's text is for those
  // who have tolka-send or the app.
  std::string text = "Pair a phone: scan the code below with its camera, or open this address in its browser\n" +
                     pageAddress + "\n" +
                     "The browser will warn that the connection is not private, because this computer made its own "
                     "certificate: continue to the page (Show Details on an iPhone, Advanced on Android)\n"
                     "For tolka-send or the Tolka app: " + uri + "\n" +
                     "The code works once, within 5 minutes; " + std::string(renew) + "\n";
  // The code holds the page address, not the URI, because a phone's camera is to open it.
  // qrTerminalText() throws when it cannot make the code, and then no invitation text is returned
  // at all.
  if (drawQr) text += qrTerminalText(pageAddress);
  return text;
}

std::string pairingQuestion(const desktop::PhoneInfo& phone) {
  return "Pair with \"" + core::printable(phone.name) + "\" (" + core::printable(phone.platform) + ")? [y/N] ";
}

std::string statusReport(const desktop::AppState& state) {
  std::string text = "Name: " + state.name + "\n" + "Status: " + std::string(statusText(state.status));
  if (state.startError) text += ": " + *state.startError;
  text += "\n";
  // Addresses, port and name lookup are reported only while the receiver is ready; the lines after
  // this block appear in every status.
  if (state.status == desktop::ReceiverStatus::ready) {
    std::string addresses;
    // The separator goes before each address except the first, so no comma is left at the end.
    for (const std::string& address : state.addresses) addresses += (addresses.empty() ? "" : ", ") + address;
    text += "Address: " + (addresses.empty() ? std::string("No network") : addresses) +
            (state.loopbackOnly ? " (TOLKA_LOOPBACK=1: this computer only)" : "") + "\n";
    if (state.port) text += "Port: " + std::to_string(*state.port) + "\n";
    text += findingByNameText(state) + "\n";
  }
  text += "Save folder: " + state.settings.saveDir.string() + "\n";
  text += "Paired phones: " + std::to_string(state.devices.size()) + "\n";
  if (state.networkWarnings.empty()) text += "No network warnings\n";
  for (const desktop::NetworkProblem& problem : state.networkWarnings) text += warningText(problem) + "\n";
  return text;
}

std::string devicesReport(const std::vector<desktop::Phone>& devices) {
  if (devices.empty()) return "No paired phones\n";
  std::string text;
  for (const desktop::Phone& device : devices) {
    // The id is printed because findPhone() accepts it where two phones share a name.
    text += core::printable(device.name) + " · " + core::printable(device.platform) + " · id " + device.id + "\n";
  }
  return text;
}

std::variant<desktop::Phone, std::string> findPhone(const std::vector<desktop::Phone>& devices, const std::string& nameOrId) {
  std::vector<desktop::Phone> matches;
  for (const desktop::Phone& device : devices) {
    // Exact match on either field, with each phone added at most once. Two phones named "Pixel"
    // are ambiguous by name but not by id; an id that equals another phone's name is ambiguous
    // too.
    if (device.id == nameOrId || device.name == nameOrId) matches.push_back(device);
  }
  if (matches.size() == 1) return matches[0];
  if (matches.empty()) return "No paired phone is called \"" + nameOrId + "\"";
  return "Several phones are called \"" + nameOrId + "\"; give its id";
}

}  // namespace tolka::tools
