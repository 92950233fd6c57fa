#pragma once
// Transfers queued on the computer for a paired phone: one JSON file per transfer in the outbox
// folder, so that they survive a restart, and the phone requests that sleep until something is
// queued for them.
#include "core/async/one_shot.h"
#include "core/native_file.h"
#include "core/protocol.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolka::core {

// What a file looked like: its size and its last-modified time in whole milliseconds since
// 1970-01-01 UTC (a fraction dropped towards the past).
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the plain file at path, links followed; none when the path is missing or is not a
// plain file. Other failures (no permission to look) throw std::filesystem::filesystem_error.
std::optional<FileStamp> plainFileStamp(const std::filesystem::path& path);
// The same for a file already open, so that what is checked is what is read.
std::optional<FileStamp> plainFileStamp(NativeFile& file);

struct OutgoingFile {
  std::string id;    // position in the transfer from 1, in decimal
  std::string path;  // absolute path on the computer
  std::string name;  // last component of the path as the user gave it
  std::int64_t size = 0;
  std::int64_t modified = 0;  // whole milliseconds since 1970-01-01 UTC, when queued
  bool done = false;          // the phone confirmed it has the file

  // "done" may be missing or null (false); every other member is required with its type.
  static OutgoingFile fromJson(const json::object& object);
  json::object toJson() const;
};

struct OutgoingTransfer {
  std::string id;
  std::string deviceId;
  std::chrono::system_clock::time_point created;
  std::vector<OutgoingFile> files;  // in the order the user gave them

  bool finished() const;  // every file done (true for no files)
  std::int64_t totalBytes() const;
  OutgoingFile* file(std::string_view fileId);

  // A content error (missing member, wrong type, "created" not a date) is a FormatError.
  static OutgoingTransfer fromJson(const json::object& object);
  json::object toJson() const;
  // What the phone is shown: no paths, no times.
  json::object toOffer() const;
};

class Outbox {
 public:
  using IsPaired = std::function<bool(const std::string& deviceId)>;

  explicit Outbox(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Reads the transfer files of the folder, in the order it lists them. Files of phones no longer
  // paired, finished transfers and files whose content is not a transfer are deleted; ".tmp"
  // leftovers are not read. Only failures to read the folder or a file throw.
  void load(const IsPaired& isPaired);
  // Writes the transfer's file atomically, creating the folder when missing.
  void save(const OutgoingTransfer& transfer) const;
  // Queues files for a phone and wakes its waiting requests. A folder or missing path fails with
  // the file-system error "Not a file" and queues nothing.
  OutgoingTransfer add(const std::string& deviceId, const std::vector<std::filesystem::path>& files);
  // Drops the transfer and deletes its file; a file already gone is no failure.
  void remove(const std::string& transferId);
  void removeDevice(const std::string& deviceId);

  // The phone's unfinished transfers, in queue order.
  std::vector<OutgoingTransfer> forDevice(std::string_view deviceId) const;
  // The queued transfer, valid until the outbox next changes; null when there is none.
  OutgoingTransfer* byId(std::string_view transferId);
  std::vector<OutgoingTransfer> all() const { return items_; }

  // Ends when something is queued for the phone, when wakeAll is called, or when limit has
  // passed; never with an error. Waiting costs nothing but a timer.
  boost::asio::awaitable<void> waitFor(std::string deviceId, std::chrono::steady_clock::duration limit);
  void wakeAll();

  // Transfers cancelled on the computer, refused for the rest of the run.
  void markCancelled(std::string transferId) { cancelledIds_.insert(std::move(transferId)); }
  bool isCancelled(std::string_view transferId) const { return cancelledIds_.contains(transferId); }

 private:
  using Waiter = std::shared_ptr<OneShot<bool>>;

  std::filesystem::path fileOf(std::string_view transferId) const;

  std::filesystem::path folder_;
  std::vector<OutgoingTransfer> items_;  // queue order
  std::map<std::string, std::vector<Waiter>, std::less<>> waiters_;
  std::set<std::string, std::less<>> cancelledIds_;
};

}  // namespace tolka::core
