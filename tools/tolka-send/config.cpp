/*
 * Converts the saved settings to JSON and back, picks the paired computer a command talks to, and
 * keeps it all in one file. ConfigStore::update takes a lock on a second file, loads the settings
 * afresh, lets the caller change them and writes them back whole, so a copy loaded earlier is
 * never what gets saved. A FormatError raised while parsing leaves load as a message that names
 * the file. The lookups return pointers and references into the Config they were called on, valid
 * only while its lists stay unchanged.
 */
#include "tools/tolka-send/config.h"

#include "core/files.h"
#include "core/native_file.h"
#include "core/json_text.h"
#include "core/protocol.h"
#include "core/system.h"
#include "tools/settings_home.h"
#include "tools/tolka-send/cli.h"
#include "tools/tolka-send/exit_codes.h"

#include <boost/json.hpp>


namespace tolka::send {

namespace json = boost::json;
namespace fs = std::filesystem;
using core::field;

namespace {

std::string text(const json::object& object, std::string_view key) {
  return std::string(field<json::string>(object, key));
}

// Objects of an array member that may be missing.
template <class Record>
std::vector<Record> records(const json::object& object, std::string_view key) {
  std::vector<Record> result;
  // A missing member gives an empty list, so settings without "pending" still load.
  if (!object.contains(key)) return result;
  for (const json::value& item : field<json::array>(object, key)) {
    // Checked before as_object, so that a wrong element becomes the FormatError that load reports
    // as a damaged file.
    if (!item.is_object()) throw core::FormatError("\"" + std::string(key) + "\" holds something that is not an object");
    result.push_back(Record::fromJson(item.as_object()));
  }
  return result;
}

// The counterpart of records: the order is kept, and an empty list is written as an empty array.
template <class Record>
json::array toArray(const std::vector<Record>& items) {
  json::array array;
  for (const Record& item : items) array.push_back(item.toJson());
  return array;
}

// An exclusive lock on a file in the folder, released when destroyed.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& lockFile)
      : file_(core::NativeFile::open(lockFile, core::NativeFile::Open::write, core::FileAccess::ownerOnly)) {
    // Throwing from the constructor means that a FolderLock that exists holds the lock; the error
    // code tells why opening or locking failed.
    if (!file_.isOpen() || !file_.lockExclusive()) throw fs::filesystem_error("Could not lock", lockFile, file_.error());
  }

 private:
  core::NativeFile file_;
};

}  // namespace

json::object Pairing::toJson() const {
  json::array hosts;
  for (const std::string& address : addresses) hosts.emplace_back(address);
  json::object object;
  object["receiverId"] = receiverId;
  object["name"] = name;
  object["addresses"] = std::move(hosts);
  // Written as a signed 64-bit number, the type fromJson asks for.
  object["port"] = static_cast<std::int64_t>(port);
  object["fingerprint"] = fingerprint;
  object["token"] = token;
  object["deviceName"] = deviceName;
  return object;
}

Pairing Pairing::fromJson(const json::object& object) {
  Pairing pairing;
  pairing.receiverId = text(object, "receiverId");
  pairing.name = text(object, "name");
  for (const json::value& address : field<json::array>(object, "addresses")) {
    if (!address.is_string()) throw core::FormatError("\"addresses\" holds something that is not text");
    pairing.addresses.emplace_back(address.as_string());
  }
  const std::int64_t port = field<std::int64_t>(object, "port");
  // Checked before the cast to 16 bits, which would quietly turn 65537 into 1.
  if (port < 1 || port > 65535) throw core::FormatError("bad port");
  pairing.port = static_cast<std::uint16_t>(port);
  pairing.fingerprint = text(object, "fingerprint");
  pairing.token = text(object, "token");
  // May be absent; the name then stays empty.
  if (object.contains("deviceName")) pairing.deviceName = text(object, "deviceName");
  return pairing;
}

json::object PendingTransfer::toJson() const {
  json::object object;
  object["transferId"] = transferId;
  object["receiverId"] = receiverId;
  object["key"] = key;
  object["label"] = label;
  object["updated"] = updated;
  return object;
}

PendingTransfer PendingTransfer::fromJson(const json::object& object) {
  // The values follow the order in which PendingTransfer declares its members. The first four are
  // all strings, so a swap would compile unnoticed.
  return {text(object, "transferId"), text(object, "receiverId"), text(object, "key"), text(object, "label"),
          field<std::int64_t>(object, "updated")};
}

json::object Config::toJson() const {
  json::object object;
  object["deviceId"] = deviceId;
  object["pairings"] = toArray(pairings);
  object["pending"] = toArray(pending);
  return object;
}

Config Config::fromJson(const json::object& object) {
  Config config;
  if (object.contains("deviceId")) config.deviceId = text(object, "deviceId");
  config.pairings = records<Pairing>(object, "pairings");
  config.pending = records<PendingTransfer>(object, "pending");
  return config;
}

const Pairing* Config::findPairing(const std::string& receiverId) const {
  for (const Pairing& pairing : pairings) {
    if (pairing.receiverId == receiverId) return &pairing;
  }
  return nullptr;
}

const Pairing& Config::choose(const std::optional<std::string>& to) const {
  if (pairings.empty()) throw Failure("Not paired with any computer; pair first with: tolka-send pair URI", ExitCode::refused);
  if (!to) {
    if (pairings.size() == 1) return pairings.front();
    throw UsageError("Several computers are paired; choose one with --to NAME-OR-ID (tolka-send info lists them)");
  }
  // An id wins over a name, so a computer named like another one's id cannot hide that one.
  if (const Pairing* byId = findPairing(*to)) return *byId;
  const Pairing* match = nullptr;
  for (const Pairing& pairing : pairings) {
    if (pairing.name != *to) continue;
    // The loop goes on after a match to find a second one: with two computers called "My PC" the
    // second throws instead of the first being picked silently.
    if (match) throw UsageError("Several paired computers are called \"" + *to + "\"; give its id instead");
    match = &pairing;
  }
  if (!match) throw UsageError("No paired computer is called \"" + *to + "\" (tolka-send info lists them)");
  return *match;
}

const PendingTransfer* Config::findPending(const std::string& transferId) const {
  for (const PendingTransfer& transfer : pending) {
    if (transfer.transferId == transferId) return &transfer;
  }
  return nullptr;
}

ConfigStore::ConfigStore(fs::path folder) : folder_(std::move(folder)) {}

fs::path ConfigStore::defaultFolder() { return tools::settingsHome() / "tolka-send"; }

Config ConfigStore::load() const {
  try {
    return Config::fromJson(core::readJsonObject(file()));
  } catch (const fs::filesystem_error& e) {
    // Only a file that is not there counts as nothing saved. Other errors go up, because update
    // would otherwise write an empty configuration over the pairings.
    if (e.code() == std::errc::no_such_file_or_directory) return {};
    throw;
  } catch (const core::FormatError& e) {
    throw std::runtime_error(file().string() + " is damaged (" + e.what() + "); remove it and pair again");
  }
}

Config ConfigStore::update(const std::function<void(Config&)>& change) {
  fs::create_directories(folder_);
  // The folder holds tokens: nobody else may even list it.
  fs::permissions(folder_, fs::perms::owner_all);
  // The folder has to exist by now, since the lock file is created in it. The lock is held until
  // update returns or throws.
  FolderLock lock(folder_ / "config.lock");
  // Loaded under the lock, so that what another process has just saved is included.
  Config config = load();
  // If the change throws, nothing is written and the saved file stays as it was.
  change(config);
  core::writeFileAtomic(file(), core::prettyJson(config.toJson()) + "\n", core::FileAccess::ownerOnly);
  return config;
}

void ConfigStore::forgetPending(const std::string& transferId) {
  update([&](Config& config) {
    // When no entry has this id, the same settings are written again.
    std::erase_if(config.pending, [&](const PendingTransfer& p) { return p.transferId == transferId; });
  });
}

}  // namespace tolka::send
