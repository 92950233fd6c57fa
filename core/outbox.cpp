/*
 * Queues files for devices, in memory in items_ and as one JSON record per transfer in folder_.
 * load rebuilds the queue from the records, add writes a record before queueing, and remove drops
 * both. A change made through the pointers from byId and file reaches the disk only through save.
 * waitFor parks a coroutine under a device id until add queues something for that device, wakeAll
 * runs or the time is up. The methods take no lock, so calls on one Outbox must not run in
 * parallel.
 */
#include "core/outbox.h"

#include "core/files.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/text.h"
#include "core/timestamp.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <numeric>

namespace tolka::core {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

std::optional<FileStamp> stampOf(const FileInfo& info) {
  if (!info.regular) return std::nullopt;
  // Division rounds towards zero, so a negative remainder takes one more off: -1 ns becomes -1 ms,
  // while 1,999,999 ns becomes 1 ms.
  constexpr std::int64_t perMillisecond = 1'000'000;
  // Floored, so that times before 1970 count towards the past too.
  const std::int64_t modified = info.modifiedNs / perMillisecond - (info.modifiedNs % perMillisecond < 0 ? 1 : 0);
  return FileStamp{info.size, modified};
}

// A record left behind is read again, and dropped again, at the next start.
void removeRecord(const fs::path& file) {
  std::error_code error;
  fs::remove(file, error);
  if (error) logAbsorbed(LogArea::transfers, "removing " + utf8Of(file), error);
}

// Finds out why path gave no stamp, for the code in the error. The checks take an error code so
// that they do not throw themselves; a failed look counts as missing.
fs::filesystem_error notAFile(const fs::path& path) {
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  const auto reason = !exists ? std::errc::no_such_file_or_directory
                      : fs::is_directory(path, ec) ? std::errc::is_a_directory
                                                   : std::errc::invalid_argument;
  return fs::filesystem_error("Not a file", path, std::make_error_code(reason));
}

// A missing or null "done" counts as not done, so a record without it still loads; another type is
// a format error.
bool doneOf(const json::object& object) {
  const json::value* done = object.if_contains("done");
  if (!done || done->is_null()) return false;
  if (!done->is_bool()) throw FormatError("\"done\" has the wrong type");
  return done->get_bool();
}

}  // namespace

// Links are followed. Nothing at the path and something other than a plain file both give none; a
// failed look throws.
std::optional<FileStamp> plainFileStamp(const fs::path& path) {
  std::error_code error;
  const std::optional<FileInfo> info = native::pathInfo(path, true, error);
  if (error) throw fs::filesystem_error("Could not read the file's details", path, error);
  return info ? stampOf(*info) : std::nullopt;
}

std::optional<FileStamp> plainFileStamp(NativeFile& file) {
  const std::optional<FileInfo> info = file.info();
  if (!info) throw fs::filesystem_error("Could not read the file's details", file.error());
  return stampOf(*info);
}

OutgoingFile OutgoingFile::fromJson(const json::object& object) {
  return {std::string(field<json::string>(object, "id")),
          std::string(field<json::string>(object, "path")),
          std::string(field<json::string>(object, "name")),
          field<std::int64_t>(object, "size"),
          field<std::int64_t>(object, "modified"),
          doneOf(object)};
}

json::object OutgoingFile::toJson() const {
  return {{"id", id}, {"path", path}, {"name", name}, {"size", size}, {"modified", modified}, {"done", done}};
}

// True for an empty list too, so load drops a transfer without files.
bool OutgoingTransfer::finished() const {
  return std::all_of(files.begin(), files.end(), [](const OutgoingFile& f) { return f.done; });
}

std::int64_t OutgoingTransfer::totalBytes() const {
  return std::accumulate(files.begin(), files.end(), std::int64_t{0},
                         [](std::int64_t sum, const OutgoingFile& f) { return sum + f.size; });
}

// The pointer goes into files and holds only until that vector changes.
OutgoingFile* OutgoingTransfer::file(std::string_view fileId) {
  const auto it = std::find_if(files.begin(), files.end(), [&](const OutgoingFile& f) { return f.id == fileId; });
  return it == files.end() ? nullptr : &*it;
}

OutgoingTransfer OutgoingTransfer::fromJson(const json::object& object) {
  OutgoingTransfer transfer{std::string(field<json::string>(object, "id")),
                            std::string(field<json::string>(object, "deviceId")),
                            {},
                            {}};
  const auto created = parseIsoTimestamp(field<json::string>(object, "created"));
  if (!created) throw FormatError("\"created\" is not a valid date and time");
  transfer.created = *created;
  for (const json::value& element : field<json::array>(object, "files")) {
    if (!element.is_object()) throw FormatError("bad file entry");
    transfer.files.push_back(OutgoingFile::fromJson(element.get_object()));
  }
  return transfer;
}

json::object OutgoingTransfer::toJson() const {
  json::array list;
  for (const OutgoingFile& f : files) list.push_back(f.toJson());
  return {{"id", id}, {"deviceId", deviceId}, {"created", formatIsoTimestamp(created)}, {"files", std::move(list)}};
}

// The local path and modified time stay out of what is offered.
json::object OutgoingTransfer::toOffer() const {
  json::array list;
  for (const OutgoingFile& f : files) {
    list.push_back(json::object{{"id", f.id}, {"name", f.name}, {"size", f.size}, {"done", f.done}});
  }
  return {{"id", id}, {"files", std::move(list)}};
}

void Outbox::load(const IsPaired& isPaired) {
  if (!fs::exists(folder_)) return;
  // Listed first: files are deleted on the way, which must not disturb the listing.
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
    if (entry.is_regular_file() && utf8Of(entry.path().filename()).ends_with(".json")) files.push_back(entry.path());
  }
  for (const fs::path& file : files) {
    std::optional<OutgoingTransfer> transfer;
    // Only FormatError is caught: a file that cannot be read ends the load with its own exception
    // and is not deleted.
    try {
      transfer = OutgoingTransfer::fromJson(readJsonObject(file));
    } catch (const FormatError&) {
      logAbsorbed(LogArea::transfers, "reading " + utf8Of(file) + ", which is deleted");
    }
    // transfer is empty after a format error, so that test must come before the two that look
    // inside it.
    if (!transfer || transfer->finished() || !isPaired(transfer->deviceId)) {
      removeRecord(file);
      continue;
    }
    // A transfer already in the queue is replaced, so loading twice makes no duplicates.
    if (OutgoingTransfer* known = byId(transfer->id)) {
      *known = std::move(*transfer);
    } else {
      items_.push_back(std::move(*transfer));
    }
  }
}

void Outbox::save(const OutgoingTransfer& transfer) const {
  writeFileAtomic(fileOf(transfer.id), json::serialize(transfer.toJson()));
}

// Checks each file before anything is saved, so one bad path throws and leaves the queue and the
// folder as they were.
OutgoingTransfer Outbox::add(const std::string& deviceId, const std::vector<fs::path>& files) {
  OutgoingTransfer transfer{randomId(), deviceId,
                            std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()), {}};
  for (const fs::path& path : files) {
    const std::optional<FileStamp> stamp = plainFileStamp(path);
    if (!stamp) throw notAFile(path);
    const std::string absolute = utf8Of(fs::absolute(path));
    // The phone reads names as JSON text, and the transfer file must read back at the next start.
    if (!isValidUtf8(absolute)) {
      throw fs::filesystem_error("The file's name is not valid UTF-8", path,
                                 std::make_error_code(std::errc::illegal_byte_sequence));
    }
    // The size before the new entry is added gives the ids 1, 2, 3 and so on, unique within this
    // transfer only.
    transfer.files.push_back({std::to_string(transfer.files.size() + 1), absolute, baseName(utf8Of(path)),
                              stamp->size, stamp->modified, false});
  }
  // Only a transfer whose file was written is queued: one that would vanish at the next start
  // must not be offered after its sender was told it failed.
  save(transfer);
  items_.push_back(transfer);

  // extract takes the device's waiters out of the map, so a woken waitFor has nothing to clean up.
  if (const auto node = waiters_.extract(deviceId)) {
    for (const Waiter& waiter : node.mapped()) waiter->set(true);
  }
  return transfer;
}

// transferId must not refer to an id inside items_, because it is read again after the erase. An
// unknown id does no harm: a missing file is no error for fs::remove.
void Outbox::remove(const std::string& transferId) {
  std::erase_if(items_, [&](const OutgoingTransfer& t) { return t.id == transferId; });
  removeRecord(fileOf(transferId));
}

void Outbox::removeDevice(const std::string& deviceId) {
  // The ids are copied first, since remove erases from items_ and would break a loop running over
  // it.
  std::vector<std::string> ids;
  for (const OutgoingTransfer& t : items_) {
    if (t.deviceId == deviceId) ids.push_back(t.id);
  }
  for (const std::string& id : ids) remove(id);
}

std::vector<OutgoingTransfer> Outbox::forDevice(std::string_view deviceId) const {
  std::vector<OutgoingTransfer> found;
  for (const OutgoingTransfer& t : items_) {
    if (t.deviceId == deviceId && !t.finished()) found.push_back(t);
  }
  return found;
}

OutgoingTransfer* Outbox::byId(std::string_view transferId) {
  const auto it = std::find_if(items_.begin(), items_.end(), [&](const OutgoingTransfer& t) { return t.id == transferId; });
  return it == items_.end() ? nullptr : &*it;
}

// Returns after a wake-up or after limit without telling which, so the caller has to look at the
// queue again. deviceId is taken by value because the coroutine still reads it after the wait.
asio::awaitable<void> Outbox::waitFor(std::string deviceId, std::chrono::steady_clock::duration limit) {
  const Waiter waiter = std::make_shared<OneShot<bool>>(co_await asio::this_coro::executor);
  waiters_[deviceId].push_back(waiter);
  const std::optional<bool> woken = co_await waiter->wait(limit);
  if (woken) co_return;
  // Timed out, so this waiter may still be listed. The entry is looked up afresh, since the map
  // may have changed during the wait, and it goes with its last waiter.
  if (const auto it = waiters_.find(deviceId); it != waiters_.end()) {
    std::erase(it->second, waiter);
    if (it->second.empty()) waiters_.erase(it);
  }
}

void Outbox::wakeAll() {
  for (const auto& entry : waiters_) {
    for (const Waiter& waiter : entry.second) waiter->set(true);
  }
  // waitFor leaves the map alone when woken, so the entries are cleared here.
  waiters_.clear();
}

fs::path Outbox::fileOf(std::string_view transferId) const {
  return joinPath(folder_, std::string(transferId) + ".json");
}

}  // namespace tolka::core
