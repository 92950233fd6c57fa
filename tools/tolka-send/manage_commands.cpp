// tolka-send info, cancel and unpair: looking after pairings and unfinished transfers.
#include "core/timestamp.h"
#include "tools/tolka-send/commands.h"
#include "tools/tolka-send/exit_codes.h"
#include "tools/tolka-send/link.h"

#include <iostream>

namespace tolka::send {

namespace {

// Enough for a computer on the local network to answer.
constexpr auto reachTimeout = std::chrono::seconds(3);

// Turns failures into text, so that one dead computer does not end the listing. The request
// carries no token: "reachable" means that the pinned certificate and a 2xx answer were seen, not
// that the pairing is still accepted.
std::string reachability(const Pairing& pairing) {
  try {
    peer::Connection connection = connectFirst(pairing.addresses, pairing.port, pairing.fingerprint, reachTimeout);
    // Called for its throw alone: an answer such as status 500 ends up as "not reachable (…)".
    jsonOf(connection.request("GET", "/v1/info"));
    return "reachable";
  } catch (const peer::PinMismatch&) {
    return "another certificate answers there; pair again";
  } catch (const std::exception& e) {
    return std::string("not reachable (") + e.what() + ")";
  }
}

// Addresses a and b with port 80 give "a:80, b:80".
std::string addressList(const Pairing& pairing) {
  std::string text;
  for (const std::string& address : pairing.addresses) {
    text += (text.empty() ? "" : ", ") + address + ":" + std::to_string(pairing.port);
  }
  return text;
}

// Falls back to the bare id when the configuration holds no such pairing.
std::string nameOf(const Config& config, const std::string& receiverId) {
  const Pairing* pairing = config.findPairing(receiverId);
  return pairing ? "\"" + pairing->name + "\"" : receiverId;
}

void noArguments(const CommandLine& line) {
  if (!line.arguments.empty()) throw UsageError(line.command + " takes no arguments");
}

}  // namespace

int infoCommand(const CommandLine& line, ConfigStore& store) {
  noArguments(line);
  const Config config = store.load();
  std::cout << "Configuration: " << store.file().string() << "\n";
  if (!config.deviceId.empty()) std::cout << "Device id: " << config.deviceId << "\n";
  if (config.pairings.empty()) std::cout << "Not paired with any computer; pair with: tolka-send pair URI\n";
  for (const Pairing& pairing : config.pairings) {
    std::cout << "Paired with \"" << pairing.name << "\" · id " << pairing.receiverId << " · " << addressList(pairing)
              << " · as \"" << pairing.deviceName << "\" · " << reachability(pairing) << "\n";
  }
  for (const PendingTransfer& pending : config.pending) {
    // The stored value counts seconds from the epoch of system_clock.
    const auto updated = std::chrono::system_clock::time_point(std::chrono::seconds(pending.updated));
    std::cout << "Unfinished transfer " << pending.transferId << " to " << nameOf(config, pending.receiverId)
              << " · " << pending.label << " · last sent " << core::formatIsoTimestamp(updated) << "\n";
  }
  std::cout << std::flush;
  return 0;
}

int cancelCommand(const CommandLine& line, ConfigStore& store) {
  const std::string& transferId = transferIdArgument(line);
  const Config config = store.load();
  const PendingTransfer* pending = config.findPending(transferId);
  // Without --to, a transfer recorded here is cancelled on the computer it was sent to. With --to,
  // or when the transfer or its pairing is not in the configuration, sentTo is null and choose()
  // decides. The pointers lead into the local config, which forgetPending on the store does not
  // touch.
  const Pairing* sentTo = pending && !line.has("--to") ? config.findPairing(pending->receiverId) : nullptr;
  const Pairing& pairing = sentTo ? *sentTo : config.choose(line.option("--to"));
  // Forgotten first, so that a send still running here stops instead of announcing it again.
  store.forgetPending(transferId);
  ReceiverLink link(pairing);
  try {
    link.call("DELETE", "/v1/transfers/" + transferId);
  } catch (const ServerError&) {
    // Rethrown as it is: a ServerError is also a runtime_error, and the handler below would report
    // a computer that did answer as unreachable.
    throw;
  } catch (const peer::PinMismatch&) {
    throw;
  } catch (const std::runtime_error& e) {
    // The local record is already gone at this point and is not put back.
    throw Failure("Could not reach \"" + pairing.name + "\" (" + e.what() +
                      "); it deletes the unfinished transfer itself after a day",
                  ExitCode::unreachable);
  }
  std::cout << "Cancelled transfer " << transferId << " on \"" << pairing.name << "\"" << std::endl;
  return 0;
}

int unpairCommand(const CommandLine& line, ConfigStore& store) {
  noArguments(line);
  // Taken as a copy, since the loaded Config is a temporary that ends with this statement.
  const Pairing pairing = store.load().choose(line.option("--to"));
  // Both lists change in one update, so the stored configuration does not keep transfers of a
  // pairing that is gone. Entries are matched by receiverId because the update works on its own
  // Config, not on the one loaded above.
  store.update([&](Config& c) {
    std::erase_if(c.pairings, [&](const Pairing& p) { return p.receiverId == pairing.receiverId; });
    std::erase_if(c.pending, [&](const PendingTransfer& p) { return p.receiverId == pairing.receiverId; });
  });
  std::cout << "Forgot \"" << pairing.name << "\". It still lists this device until it is removed there." << std::endl;
  return 0;
}

}  // namespace tolka::send
