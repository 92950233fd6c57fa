/*
 * Keeps the paired devices in a vector and rewrites the whole JSON file after each change. Entries
 * are read through fromJson() and written through toJson(), so the two must agree on field names
 * and on the time format. A token leaves add() once in plain form; afterwards just its hash is
 * held, and byToken() hashes what it is given to find the entry.
 */
#include "core/device_store.h"

#include "core/digest.h"
#include "core/files.h"
#include "core/json_text.h"
#include "core/timestamp.h"

#include <algorithm>

namespace tolka::core {

namespace {

constexpr std::size_t tokenBytes = 32;

}  // namespace

PairedDevice PairedDevice::fromJson(const json::object& object) {
  PairedDevice device{std::string(field<json::string>(object, "id")),
                      std::string(field<json::string>(object, "name")),
                      std::string(field<json::string>(object, "platform")),
                      std::string(field<json::string>(object, "tokenHash")),
                      {}};
  const auto pairedAt = parseIsoTimestamp(field<json::string>(object, "pairedAt"));
  if (!pairedAt) throw FormatError("\"pairedAt\" is not a valid date and time");
  device.pairedAt = *pairedAt;
  return device;
}

json::object PairedDevice::toJson() const {
  return {{"id", id},
          {"name", name},
          {"platform", platform},
          {"tokenHash", tokenHash},
          {"pairedAt", formatIsoTimestamp(pairedAt)}};
}

// Used both when pairing and when looking up. A change here would stop every hash already in the
// file from matching its phone's token.
std::string hashToken(std::string_view token) { return sha256Hex(token); }

PairedDeviceStore::PairedDeviceStore(std::filesystem::path file, std::vector<PairedDevice> devices)
    : file_(std::move(file)), devices_(std::move(devices)) {}

PairedDeviceStore PairedDeviceStore::load(std::filesystem::path file) {
  if (!std::filesystem::exists(file)) return PairedDeviceStore(std::move(file), {});
  const json::object stored = readJsonObject(file);
  std::vector<PairedDevice> devices;
  for (const json::value& entry : field<json::array>(stored, "devices")) {
    if (!entry.is_object()) throw FormatError("a paired device is not a JSON object");
    // One bad entry fails the whole load: the exception leaves before a store exists, so no later
    // save can overwrite the file with a shortened list.
    devices.push_back(PairedDevice::fromJson(entry.get_object()));
  }
  return PairedDeviceStore(std::move(file), std::move(devices));
}

std::pair<PairedDevice, std::string> PairedDeviceStore::add(const DeviceInfo& info) {
  std::string token = randomId(tokenBytes);
  // Kept to the precision the file holds, so the entry reads back as the same moment.
  const auto now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
  PairedDevice device{info.id, info.name, info.platform, hashToken(token), now};
  // Re-pairing replaces the old entry, so the old token stops working.
  std::erase_if(devices_, [&](const PairedDevice& d) { return d.id == info.id; });
  // A re-paired phone goes to the end, which keeps the list in pairing order: with A and B stored,
  // pairing A again gives B, A.
  devices_.push_back(device);
  save();
  return {std::move(device), std::move(token)};
}

void PairedDeviceStore::remove(std::string_view deviceId) {
  std::erase_if(devices_, [&](const PairedDevice& d) { return d.id == deviceId; });
  save();
}

std::optional<PairedDevice> PairedDeviceStore::byToken(std::string_view token) const {
  const std::string hash = hashToken(token);
  for (const PairedDevice& device : devices_) {
    // Compares hash with hash, since the token itself is neither in memory nor in the file.
    if (constantTimeEquals(device.tokenHash, hash)) return device;
  }
  return std::nullopt;
}

std::optional<PairedDevice> PairedDeviceStore::byId(std::string_view deviceId) const {
  for (const PairedDevice& device : devices_) {
    if (device.id == deviceId) return device;
  }
  return std::nullopt;
}

// Saves run to completion on the service's one thread before add or remove returns, so they
// never overlap and land in the order they were requested; no chain of pending saves is needed.
void PairedDeviceStore::save() const {
  json::array entries;
  for (const PairedDevice& device : devices_) entries.push_back(device.toJson());
  // The text goes to a .tmp file that is then renamed over the old one, so a crash midway leaves
  // the old list readable.
  writeFileAtomic(file_, prettyJson(json::object{{"devices", std::move(entries)}}));
}

}  // namespace tolka::core
