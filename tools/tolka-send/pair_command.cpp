// tolka-send pair URI: the phone's half of pairing.
#include "core/protocol.h"
#include "core/system.h"
#include "tools/tolka-send/commands.h"
#include "tools/tolka-send/exit_codes.h"
#include "tools/tolka-send/invite_uri.h"
#include "tools/tolka-send/link.h"

#include <boost/json/serialize.hpp>

#include <iostream>

namespace tolka::send {

namespace json = boost::json;
using core::field;

namespace {

// The computer waits up to a minute for its user to answer.
constexpr auto approvalWait = std::chrono::seconds(75);

core::DeviceInfo deviceInfo(const std::string& deviceId, const std::optional<std::string>& name) {
  std::string chosen = name.value_or(core::displayName());
  if (!name && chosen.empty()) chosen = "tolka-send";
  json::object object;
  object["id"] = deviceId;
  object["name"] = chosen;
  object["platform"] = "cli";
  try {
    // The computer's own rules, so that a name it would refuse is caught here.
    return core::DeviceInfo::fromJson(object);
  } catch (const core::FormatError&) {
    throw UsageError("A device name needs 1 to 100 characters that are not control characters");
  }
}

peer::Connection reach(const core::PairingInvite& invite, const std::string& computer) {
  try {
    return connectFirst(invite.addresses, invite.port, invite.fingerprint,
                        std::chrono::duration_cast<std::chrono::milliseconds>(approvalWait));
  } catch (const peer::PinMismatch&) {
    throw Failure("The computer that answered is not \"" + computer +
                      "\" (its certificate differs from the invitation); not paired",
                  ExitCode::wrongCertificate);
  } catch (const std::runtime_error& e) {
    throw Failure("Could not reach \"" + computer + "\": " + e.what(), ExitCode::unreachable);
  }
}

}  // namespace

int pairCommand(const CommandLine& line, ConfigStore& store) {
  if (line.arguments.size() != 1) throw UsageError("pair needs the invitation text, and nothing else");
  const core::PairingInvite invite = parseInviteUri(line.arguments[0]);
  // The device id is created once and kept, so the computer recognises this device again.
  const Config config = store.update([](Config& c) {
    if (c.deviceId.empty()) c.deviceId = core::randomId();
  });
  const core::DeviceInfo device = deviceInfo(config.deviceId, line.option("--name"));
  const std::string computer = invite.name.empty() ? invite.id : invite.name;

  std::cerr << "Waiting for \"" << computer << "\" to approve \"" << device.name << "\"…" << std::endl;
  peer::Connection connection = reach(invite, computer);
  json::object request;
  request["secret"] = invite.secret;
  request["device"] = device.toJson();
  // A refusal comes in the computer's own words: declined, expired, busy.
  const json::object reply = jsonOf(connection.request("POST", "/v1/pair", {}, json::serialize(request)));
  const json::object& receiver = field<json::object>(reply, "receiver");
  Pairing pairing;
  pairing.receiverId = std::string(field<json::string>(receiver, "id"));
  pairing.name = std::string(field<json::string>(receiver, "name"));
  pairing.addresses = invite.addresses;
  pairing.port = invite.port;
  pairing.fingerprint = invite.fingerprint;
  pairing.token = std::string(field<json::string>(reply, "token"));
  pairing.deviceName = device.name;
  // The id names a folder of unfinished downloads, so it must be what the protocol makes.
  if (!core::isValidTransferId(pairing.receiverId) || pairing.receiverId != invite.id) {
    throw std::runtime_error("The computer's answer does not match its invitation; not paired");
  }
  store.update([&pairing](Config& c) {
    std::erase_if(c.pairings, [&](const Pairing& p) { return p.receiverId == pairing.receiverId; });
    c.pairings.push_back(pairing);
  });
  std::cout << "Paired with \"" << pairing.name << "\"" << std::endl;
  return 0;
}

}  // namespace tolka::send
