#pragma once
// The phones that may use the service, kept in memory and in "devices.json".
#include "core/protocol.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolka::core {

struct PairedDevice {
  std::string id;
  std::string name;
  std::string platform;
  std::string tokenHash;  // hashToken of the phone's token; the token itself is never kept
  std::chrono::system_clock::time_point pairedAt;

  // Read from a trusted file: no length rules apply.
  static PairedDevice fromJson(const json::object& object);
  json::object toJson() const;
};

// Lower-case hex SHA-256 of the token.
std::string hashToken(std::string_view token);

class PairedDeviceStore {
 public:
  // The store kept in `file`; a missing file is an empty store and nothing is written.
  static PairedDeviceStore load(std::filesystem::path file);

  // A snapshot, oldest pairing first.
  std::vector<PairedDevice> devices() const { return devices_; }

  // Pairs the phone, replacing an earlier pairing of the same device id, and returns the new
  // entry with its token. When the save fails this throws, but the entry stays in the list.
  std::pair<PairedDevice, std::string> add(const DeviceInfo& info);

  // Unpairs the device id (saving even when it was not paired). When the save fails this throws,
  // but the entry stays removed.
  void remove(std::string_view deviceId);

  std::optional<PairedDevice> byToken(std::string_view token) const;
  std::optional<PairedDevice> byId(std::string_view deviceId) const;

 private:
  PairedDeviceStore(std::filesystem::path file, std::vector<PairedDevice> devices);
  void save() const;

  std::filesystem::path file_;
  std::vector<PairedDevice> devices_;
};

}  // namespace tolka::core
