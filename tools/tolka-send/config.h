#pragma once
// What tolka-send remembers between runs: its own device id, the computers it is paired with
// (with their tokens) and the transfers it has not finished. Kept in one owner-only JSON file.
#include <boost/json/object.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolka::send {

struct Pairing {
  std::string receiverId;
  std::string name;  // the computer's name
  std::vector<std::string> addresses;
  std::uint16_t port = 0;
  std::string fingerprint;
  std::string token;
  std::string deviceName;  // how this computer introduced itself

  boost::json::object toJson() const;
  static Pairing fromJson(const boost::json::object& object);
};

// A transfer announced to a computer and not yet finished, so that the same send continues it.
struct PendingTransfer {
  std::string transferId;
  std::string receiverId;
  std::string key;    // identifies the list of files (see transferKey)
  std::string label;  // "3 files, 1.2 GB: photo.jpg, …" for people
  std::int64_t updated = 0;  // seconds since 1970 of the last run that worked on it

  boost::json::object toJson() const;
  static PendingTransfer fromJson(const boost::json::object& object);
};

struct Config {
  std::string deviceId;  // empty until the first pairing
  std::vector<Pairing> pairings;
  std::vector<PendingTransfer> pending;

  boost::json::object toJson() const;
  static Config fromJson(const boost::json::object& object);

  const Pairing* findPairing(const std::string& receiverId) const;
  // The computer a command talks to: the one named by --to (name or id), else the only one.
  // Throws UsageError when the choice is ambiguous or names nothing, a Failure (refused) when
  // nothing is paired.
  const Pairing& choose(const std::optional<std::string>& to) const;
  const PendingTransfer* findPending(const std::string& transferId) const;
};

class ConfigStore {
 public:
  explicit ConfigStore(std::filesystem::path folder);

  // $XDG_CONFIG_HOME/tolka-send, else ~/.config/tolka-send.
  static std::filesystem::path defaultFolder();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path file() const { return folder_ / "config.json"; }

  // The saved configuration; an empty one when there is none yet.
  Config load() const;
  // Applies a change to the latest saved configuration and saves it, holding a lock so that
  // two tolka-send processes never lose each other's changes. Returns what was saved.
  Config update(const std::function<void(Config&)>& change);
  // Removes the unfinished transfer with this id, if it is remembered.
  void forgetPending(const std::string& transferId);

 private:
  std::filesystem::path folder_;
};

}  // namespace tolka::send
