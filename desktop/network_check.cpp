/*
 * Works out on which connected networks the firewall would block inbound connections to the
 * running program. The reader gathers networks and rule texts on a worker thread; the decision
 * then parses the texts, keeps the rules that concern the program and tests each network's profile
 * against them. The decision depends on its arguments alone and keeps no state between calls.
 */
#include "desktop/network_check.h"

#include "core/async/offload.h"
#include "core/text.h"
#include "desktop/startup.h"

#include <algorithm>
#include <map>
#include <optional>

namespace tolka::desktop {

namespace asio = boost::asio;

namespace {

// One firewall rule: "v2.30|Action=Allow|Active=TRUE|Dir=In|App=C:\...|Profile=Private|...".
struct Rule {
  // A key may occur several times, as in "Profile=Private|Profile=Domain", so each keeps a list of
  // values. No list is ever empty, which first() relies on. std::less<> allows lookups by
  // string_view.
  std::map<std::string, std::vector<std::string>, std::less<>> fields;

  // None when the text names no program.
  static std::optional<Rule> parse(std::string_view text) {
    Rule rule;
    std::size_t start = 0;
    while (start <= text.size()) {
      // Without a further "|" the piece runs to the end of the text. For "App=x|", 6 characters
      // long, the pieces are "App=x" and an empty one at 6; start then becomes 7 and the loop
      // ends.
      const std::size_t end = std::min(text.find('|', start), text.size());
      const std::string_view piece = text.substr(start, end - start);
      const std::size_t equals = piece.find('=');
      // The version that starts every rule has no "=", and a piece without a key is no field.
      if (equals != std::string_view::npos && equals > 0) {
        // Only the first "=" separates, so a value may contain more of them.
        rule.fields[std::string(piece.substr(0, equals))].emplace_back(piece.substr(equals + 1));
      }
      start = end + 1;
    }
    if (!rule.fields.contains("App")) return std::nullopt;
    return rule;
  }

  const std::string* first(std::string_view key) const {
    const auto it = fields.find(key);
    return it == fields.end() ? nullptr : &it->second.front();
  }

  // A rule without a Profile field covers every profile.
  bool covers(std::string_view profile) const {
    const auto it = fields.find("Profile");
    return it == fields.end() || std::find(it->second.begin(), it->second.end(), profile) != it->second.end();
  }

  // A rule without an action counts as not allowing, and so as a block in findNetworkProblems().
  bool allows() const {
    const std::string* action = first("Action");
    return action && *action == "Allow";
  }
};

bool appliesTo(const Rule& rule, std::string_view program) {
  const std::string* dir = rule.first("Dir");
  const std::string* active = rule.first("Active");
  const std::string* protocol = rule.first("Protocol");
  // App is dereferenced unchecked because parse() drops rules without it. A missing Dir or Active
  // rules the text out, whereas a missing Protocol does not.
  return core::equalIgnoringCase(*rule.first("App"), program) && dir && *dir == "In" && active &&
         core::asciiUpper(*active) == "TRUE" && (!protocol || *protocol == "6");
}

// The names must match the spelling in the rules' Profile fields and in firewallOff. A network of
// an unknown category is skipped, not reported.
std::optional<std::string> profileOf(int category) {
  switch (category) {
    case 0: return "Public";
    case 1: return "Private";
    case 2: return "Domain";
    default: return std::nullopt;
  }
}

}  // namespace

// Covers the same three fields as operator==, so equal problems have equal hashes.
std::size_t NetworkProblemHash::operator()(const NetworkProblem& problem) const {
  std::size_t hash = std::hash<std::string>()(problem.networkName);
  hash = hash * 31 + std::hash<bool>()(problem.isPublic);
  return hash * 31 + std::hash<bool>()(problem.fixedByPrivate);
}

std::vector<NetworkProblem> findNetworkProblems(const std::vector<ConnectedNetwork>& networks,
                                                const std::vector<std::string>& ruleTexts,
                                                const std::set<std::string>& firewallOff,
                                                std::string_view programPath) {
  std::vector<Rule> rules;
  for (const std::string& text : ruleTexts) {
    std::optional<Rule> rule = Rule::parse(text);
    if (rule && appliesTo(*rule, programPath)) rules.push_back(std::move(*rule));
  }
  // Without this exit, allowedOn() would find no allowing rule and report networks that no rule
  // mentions.
  if (rules.empty()) return {};

  const auto allowedOn = [&](const std::string& profile) {
    // A firewall that is off lets the program in even where a rule blocks it. With the firewall
    // on, a profile that no rule covers counts as blocked.
    if (firewallOff.contains(profile)) return true;
    bool allowed = false;
    for (const Rule& rule : rules) {
      if (!rule.covers(profile)) continue;
      if (!rule.allows()) return false;  // any block rule wins
      allowed = true;
    }
    return allowed;
  };

  std::vector<NetworkProblem> problems;
  for (const ConnectedNetwork& network : networks) {
    const std::optional<std::string> profile = profileOf(network.category);
    if (!profile || allowedOn(*profile)) continue;
    const bool isPublic = *profile == "Public";
    // With one rule allowing Private and another blocking Public, a public network gives isPublic
    // and fixedByPrivate both true, and a private one is not reported.
    problems.push_back({network.name, isPublic, isPublic && allowedOn("Private")});
  }
  return problems;
}

asio::awaitable<std::vector<NetworkProblem>> networkProblems(NetworkReader reader) {
  // The reading step may block in system calls for a while, so each run gets a thread of its own.
  auto reading = core::onNewThread(std::move(reader));
  const NetworkReading read = co_await std::move(reading);
  co_return findNetworkProblems(read.networks, read.ruleTexts, read.firewallOff, programPath().string());
}

}  // namespace tolka::desktop
