/*
 * Builds the pairing link in its three forms. query writes the parameters in a fixed order,
 * form-encoded; the public methods put the app's scheme or a web address in front of it.
 */
#include "core/invite.h"

#include <utility>

namespace tolka::core {

std::string formEncode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that a byte of 0x80 or more is not negative when shifted to index hex: 0xC3
    // becomes %C3.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  return out;
}

std::string PairingInvite::query(bool everything) const {
  std::string hosts;
  for (const std::string& address : addresses) {
    // The comma is encoded with the rest later, so two addresses end up joined by %2C.
    if (!hosts.empty()) hosts += ',';
    hosts += address;
  }
  const std::pair<std::string_view, std::string> parameters[] = {
      {"v", "1"}, {"id", id}, {"n", name}, {"h", hosts}, {"p", std::to_string(port)},
      {"fp", fingerprint}, {"s", secret},
  };
  std::string query;
  for (const auto& [key, value] : parameters) {
    if (!everything && (key == "h" || key == "fp")) continue;
    if (!query.empty()) query += '&';
    query += formEncode(key);
    // An empty value leaves the bare key without an equals sign.
    if (!value.empty()) query += "=" + formEncode(value);
  }
  return query;
}

std::string PairingInvite::toUri() const { return "tolka://pair?" + query(); }

std::string PairingInvite::toWebAddress() const { return webAddressWith(query()); }

std::string PairingInvite::toPageAddress() const { return webAddressWith(query(false)); }

std::string PairingInvite::webAddressWith(const std::string& query) const {
  // With no address known, the link points to this computer itself.
  const std::string host = addresses.empty() ? std::string("127.0.0.1") : addresses.front();
  return "https://" + host + ":" + std::to_string(port) + "/web/#" + query;
}

}  // namespace tolka::core
