/*
 * Turns the text of a pairing invitation into a PairingInvite. queryOf strips whichever accepted
 * prefix the text has, splitAt cuts the rest at "&", and decoded undoes the %-escapes of each key
 * and value before they go into a map. The fields are then taken from that map by key, so their
 * order in the text does not matter. A refusal goes through bad, which throws UsageError.
 */
#include "tools/tolka-send/invite_uri.h"

#include "core/http/target.h"
#include "core/text.h"
#include "tools/tolka-send/cli.h"

#include <map>
#include <string>

namespace tolka::send {

namespace {

constexpr std::string_view appPrefix = "tolka://pair?";
constexpr std::string_view webScheme = "https://";
constexpr std::string_view webPage = "/web/#";

[[noreturn]] void bad(const std::string& why) {
  throw UsageError("This is not a Tolka pairing invitation: " + why);
}

// The text itself is never repeated in the message: it may be the pairing secret.
std::string decoded(std::string_view text, const std::string& where) {
  const auto value = core::http::percentDecode(text, true);
  if (!value) bad("broken %-escape in " + where);
  return *value;
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string> splitAt(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    pieces.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

// The parameters: after "tolka://pair?", or after the "#" of the page's address, which carries
// the same ones (and whose host and port are the first of them).
std::string_view queryOf(std::string_view uri) {
  if (uri.starts_with(appPrefix)) return uri.substr(appPrefix.size());
  if (uri.starts_with(webScheme)) {
    const std::size_t path = uri.find('/', webScheme.size());
    if (path != std::string_view::npos && uri.substr(path).starts_with(webPage)) {
      return uri.substr(path + webPage.size());
    }
  }
  bad("it begins with neither tolka://pair? nor https://ADDRESS:PORT/web/#");
}

}  // namespace

core::PairingInvite parseInviteUri(std::string_view uri) {
  std::map<std::string, std::string> query;
  for (const std::string& parameter : splitAt(queryOf(uri), '&')) {
    const std::size_t eq = parameter.find('=');
    // A parameter with an empty value is written as the bare key.
    std::string key = decoded(parameter.substr(0, eq), "a parameter name");
    std::string value = eq == std::string::npos ? "" : decoded(parameter.substr(eq + 1), "\"" + key + "\"");
    // The first of two equal keys wins, as emplace leaves an existing entry alone: "v=1&v=2" stays
    // version 1.
    query.emplace(std::move(key), std::move(value));
  }
  auto required = [&](const std::string& key) {
    const auto found = query.find(key);
    if (found == query.end() || found->second.empty()) bad("\"" + key + "\" is missing");
    return found->second;
  };
  if (required("v") != "1") bad("it is of version " + query["v"] + ", and only version 1 is known");

  core::PairingInvite invite;
  invite.id = required("id");
  invite.name = query.contains("n") ? query["n"] : "";
  for (const std::string& address : splitAt(required("h"), ',')) {
    if (!address.empty()) invite.addresses.push_back(address);
  }
  // "h=," passes required() but splits into two empty pieces, which the loop drops.
  if (invite.addresses.empty()) bad("it names no address");
  const std::string port = required("p");
  const auto value = core::parseInteger(port);
  if (!value || *value < 1 || *value > 65535) bad("bad port " + port);
  invite.port = static_cast<std::uint16_t>(*value);
  invite.fingerprint = required("fp");
  invite.secret = required("s");
  return invite;
}

}  // namespace tolka::send
