#pragma once
// The pairing invitation that a phone scans as a QR code.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolka::core {

struct PairingInvite {
  std::string id;                      // receiver id
  std::string name;                    // the computer's display name
  std::vector<std::string> addresses;  // IPv4 addresses, best first
  std::uint16_t port = 0;
  std::string fingerprint;
  std::string secret;

  // tolka://pair?v=1&id=…&n=…&h=…&p=…&fp=…&s=…, for the Tolka app and tolka-send.
  std::string toUri() const;
  // https://FIRST-ADDRESS:PORT/web/#v=1&id=…: the same parameters after "#", which a browser
  // never sends, so a phone's camera opens the page the service serves and the page pairs.
  std::string toWebAddress() const;
  // The same address with only what the page reads (no address list, no fingerprint): a code
  // small enough for a terminal's 24 rows.
  std::string toPageAddress() const;

 private:
  // With `everything` false, "h" and "fp" are left out.
  std::string query(bool everything = true) const;
  std::string webAddressWith(const std::string& query) const;
};

// HTML form encoding: letters, digits and "-._~" kept, space as "+", every other byte as "%XX".
std::string formEncode(std::string_view text);

}  // namespace tolka::core
