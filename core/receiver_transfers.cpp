// Incoming transfers: manifests, cancelling and the clean-up of partial folders.
#include "core/async/offload.h"
#include "core/files.h"
#include "core/native_file.h"
#include "core/log.h"
#include "core/receiver.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace tolka::core {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

constexpr auto partialMaxAge = std::chrono::hours(24);
// Folders being deleted; no transfer id starts with a dot.
constexpr std::string_view removingPrefix = ".removing-";

std::function<bool(const std::string&)> keysOf(const std::string& transferId) {
  return [prefix = transferId + "/"](const std::string& key) { return key.starts_with(prefix); };
}

}  // namespace

std::optional<fs::path> TolkaReceiver::usablePartialRoot() {
  const fs::path root = partialRoot();
  if (!isLink(root)) return root;
  // Anyone able to write in the save folder could plant it; the clean-up would then delete
  // whatever it points to.
  if (refusedPartialRoot_ != root) {
    refusedPartialRoot_ = root;
    const std::string message = "Unfinished transfers are not kept: " + utf8Of(root) + " is a link, not a folder";
    logger(LogArea::transfers).error("{}", message);
    events_.emit(PartialFolderRefused{root, message});
  }
  return std::nullopt;
}

TolkaReceiver::TransferPtr TolkaReceiver::loadTransfer(const std::string& transferId) {
  if (const auto it = transfers_.find(transferId); it != transfers_.end()) {
    it->second->lastUsed = ++useClock_;
    return it->second;
  }
  const std::optional<fs::path> root = usablePartialRoot();
  if (!root) return nullptr;
  auto loaded = Transfer::load(transferId, *root / transferId, saveDir_);
  if (!loaded) return nullptr;
  auto transfer = std::make_shared<Transfer>(std::move(*loaded));
  if (!transfer->finished()) unfinished_[transfer->deviceId].insert(transferId);
  remember(transfer);
  return transfer;
}

void TolkaReceiver::remember(const TransferPtr& transfer) {
  transfer->lastUsed = ++useClock_;
  transfers_[transfer->id] = transfer;
  std::size_t cachedFiles = 0;
  for (const auto& [id, cached] : transfers_) cachedFiles += cached->files.size();
  while (transfers_.size() > options_.cachedTransfers || cachedFiles > options_.cachedFiles) {
    // Only a transfer no request holds may go: the next one reads it back, never a second copy.
    auto oldest = transfers_.end();
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
      if (it->second.use_count() == 1 && (oldest == transfers_.end() || it->second->lastUsed < oldest->second->lastUsed)) {
        oldest = it;
      }
    }
    if (oldest == transfers_.end()) break;
    cachedFiles -= oldest->second->files.size();
    transfers_.erase(oldest);
  }
}

asio::awaitable<void> TolkaReceiver::putManifest(http::Request& request, const PairedDevice& device,
                                                 const std::string& transferId) {
  if (!isValidTransferId(transferId)) throw HttpError(400, "bad_request", "Bad transfer id");
  const json::object manifest = co_await readJson(request);
  // The computer may have cancelled the id while the body was arriving.
  if (cancelled_.contains(transferId)) throw cancelledOnComputer();
  const std::vector<FileEntry> entries = parseManifest(manifest);

  TransferPtr transfer = loadTransfer(transferId);
  if (transfer && transfer->deviceId != device.id) throw HttpError(404, "not_found", "No such transfer");
  if (transfer && !std::equal(entries.begin(), entries.end(), transfer->files.begin(), transfer->files.end(),
                              [](const FileEntry& e, const TransferFile& f) { return e.sameAs(f.entry); })) {
    throw HttpError(409, "manifest_mismatch", "This transfer was started with different files");
  }

  json::array statuses;
  // Sizes come from the phone: a total past 64 bits counts as more than any disk holds. Once the
  // total fits, so does every part of it.
  std::int64_t total = 0;
  bool tooMuch = false;
  std::uint64_t needed = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FileStatus status =
        transfer ? transfer->status(transfer->files[i]) : FileStatus{entries[i].id, 0, std::nullopt};
    tooMuch = __builtin_add_overflow(total, entries[i].size, &total) || tooMuch;
    if (!status.savedAs) needed += static_cast<std::uint64_t>(entries[i].size - status.received);
    statuses.push_back(status.toJson());
  }
  if (!transfer && unfinished_[device.id].size() >= options_.maxUnfinishedPerPhone) {
    throw HttpError(429, "too_many_transfers", "Too many unfinished transfers from this phone; finish or cancel some first");
  }
  auto created = transfer ? nullptr : std::make_shared<Transfer>(Transfer{transferId, device.id, {}, {}});
  std::string record;
  if (created) {
    for (const FileEntry& entry : entries) created->files.push_back({entry, std::nullopt, std::nullopt});
    created->recount();
    // The record takes room too, twice while it is rewritten.
    record = created->record();
    needed += 2 * record.size();
  }
  if (tooMuch) needed = std::numeric_limits<std::uint64_t>::max();

  fs::create_directories(saveDir_);
  if (const auto free = diskFreeBytes(saveDir_); free && needed > *free) {
    throw HttpError(507, "insufficient_storage",
                    "Not enough free space on the computer (" + std::to_string(needed - *free) + " more bytes needed)");
  }

  if (transfer) {
    transfer->touch();
  } else {
    const std::optional<fs::path> root = usablePartialRoot();
    if (!root) throw HttpError(500, "internal", "The computer cannot keep unfinished transfers");
    if (createPrivateFolder(*root)) hideOnWindows(*root);
    created->dir = *root / transferId;
    fs::create_directory(created->dir);
    try {
      created->save(record);
    } catch (...) {
      // A full disk must not leave a folder without its record behind.
      std::error_code failed;
      fs::remove_all(created->dir, failed);
      if (failed) logAbsorbed(LogArea::transfers, "Removing the folder of a transfer not begun", failed);
      throw;
    }
    unfinished_[device.id].insert(transferId);
    remember(created);
  }
  const json::object answer = reply("files", std::move(statuses));
  co_await sendJson(request, 200, answer);
}

asio::awaitable<void> TolkaReceiver::cancel(http::Request& request, const PairedDevice& device,
                                            const std::string& transferId) {
  if (isValidTransferId(transferId)) {
    if (TransferPtr transfer = loadTransfer(transferId); transfer && transfer->deviceId == device.id) {
      co_await drop(transfer);
      events_.emit(TransferCancelled{device, transferId, true});
    }
  }
  co_await sendNoContent(request);
}

asio::awaitable<void> TolkaReceiver::cancelTransfer(std::string transferId) {
  if (!isValidTransferId(transferId)) co_return;
  // Refused from now on, so that uploads ended below already answer "cancelled".
  cancelled_.insert(transferId);
  TransferPtr transfer = loadTransfer(transferId);
  if (!transfer) co_return;
  co_await drop(transfer);
  if (std::optional<PairedDevice> device = store.byId(transfer->deviceId)) {
    events_.emit(TransferCancelled{std::move(*device), transferId, false});
  }
}

std::vector<TolkaReceiver::TransferPtr> TolkaReceiver::transfersOf(const std::string& deviceId) {
  std::vector<std::string> ids;
  if (const std::optional<fs::path> root = usablePartialRoot()) {
    std::error_code ec;
    for (fs::directory_iterator it(*root, ec), end; !ec && it != end; it.increment(ec)) {
      ids.push_back(it->path().filename().string());
    }
  }
  for (const auto& [id, transfer] : transfers_) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<TransferPtr> found;
  for (const std::string& id : ids) {
    if (!isValidTransferId(id)) continue;
    try {
      if (TransferPtr transfer = loadTransfer(id); transfer && transfer->deviceId == deviceId) {
        found.push_back(std::move(transfer));
      }
    } catch (const std::exception&) {
      // A damaged transfer belongs to nobody; the clean-up removes it when it is old.
      logAbsorbed(LogArea::transfers, "Reading transfer " + id);
    }
  }
  return found;
}

asio::awaitable<void> TolkaReceiver::drop(TransferPtr transfer) {
  const auto ofTransfer = keysOf(transfer->id);
  // An upload may start while another is being aborted; none may remain once the folder goes.
  while (std::any_of(uploads_.begin(), uploads_.end(), [&](const auto& u) { return ofTransfer(u.first); })) {
    co_await abortUploads(ofTransfer);
  }
  std::erase_if(digests_, [&ofTransfer](const auto& entry) { return ofTransfer(entry.first); });
  forget(transfer->id);
  transfer->gone = true;
  // A file already moving into the save folder finishes first, and so does the rewrite of a
  // record: its folder is still needed, and a rewrite left queued would bring it back.
  co_await settleSaves(ofTransfer);
  co_await settleRecordWrites(transfer->id);
  co_await removeFolder(transfer->dir);
}

void TolkaReceiver::forget(const std::string& transferId) {
  if (const auto it = transfers_.find(transferId); it != transfers_.end()) {
    it->second->gone = true;
    transfers_.erase(it);
  }
  for (auto& [device, ids] : unfinished_) ids.erase(transferId);
}

asio::awaitable<void> TolkaReceiver::abortUploads(const std::function<bool(const std::string&)>& test) {
  std::vector<std::string> keys;
  for (const auto& [key, upload] : uploads_) {
    if (test(key)) keys.push_back(key);
  }
  for (const std::string& key : keys) co_await abortUpload(key);
}

asio::awaitable<void> TolkaReceiver::abortUpload(const std::string& key) {
  const auto it = uploads_.find(key);
  if (it == uploads_.end()) co_return;
  const std::shared_ptr<Upload> running = it->second;
  if (!running->aborted) {
    running->aborted = true;
    running->request.cancelRead();
  }
  co_await running->finished.wait();
}

asio::awaitable<void> TolkaReceiver::removeFolder(fs::path folder) {
  // Moved aside at once, so that a request arriving while the files are deleted finds no trace of
  // the transfer and a new one under the same id gets a fresh folder. A crash leaves only a
  // ".removing-" folder, which the next clean-up pass deletes.
  fs::path doomed = folder.parent_path() / (std::string(removingPrefix) + folder.filename().string() + "-" + randomId(6));
  if (const std::error_code moved = native::moveNoReplace(folder, doomed)) {
    if (moved == std::errc::no_such_file_or_directory) co_return;
    doomed = folder;
  }
  // Left-overs are retried by the next clean-up pass.
  auto removing = offload(pool_, [doomed] {
    std::error_code ec;
    fs::remove_all(doomed, ec);  // removes links as links, never what they point to
    if (ec) logAbsorbed(LogArea::transfers, "Deleting " + utf8Of(doomed), ec);
  });
  co_await std::move(removing);
}

asio::awaitable<void> TolkaReceiver::cleanUpPartials() {
  const std::optional<fs::path> root = usablePartialRoot();
  std::vector<fs::directory_entry> entries;
  try {
    if (!root || !fs::exists(*root)) co_return;
    for (const fs::directory_entry& entry : fs::directory_iterator(*root)) entries.push_back(entry);
  } catch (const fs::filesystem_error&) {
    logAbsorbed(LogArea::transfers, "Clean-up listing " + utf8Of(*root));
    co_return;  // the next pass tries again
  }
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  for (const fs::directory_entry& entry : entries) {
    std::error_code ec;
    const fs::file_status status = entry.symlink_status(ec);
    const std::string name = entry.path().filename().string();
    if (fs::is_symlink(status)) {
      // Not ours: removed as a link, never followed.
      fs::remove(entry.path(), ec);
      if (ec) {
        logAbsorbed(LogArea::transfers, "Removing a link planted among unfinished transfers", ec);
      } else {
        logger(LogArea::transfers).warn("Removed a link planted among unfinished transfers: {}", utf8Of(entry.path()));
      }
      continue;
    }
    if (!fs::is_directory(status)) continue;
    if (name.starts_with(removingPrefix)) {
      co_await removeFolder(entry.path());
      continue;
    }
    const auto ofTransfer = keysOf(name);
    if (saving(ofTransfer) || recordWrites_.contains(name) ||
        std::any_of(uploads_.begin(), uploads_.end(), [&ofTransfer](const auto& u) { return ofTransfer(u.first); })) {
      continue;  // a running upload, save or rewrite keeps its transfer alive
    }
    // The times of the manifest itself, or of the folder: a link put there is never followed.
    std::optional<FileInfo> info = native::pathInfo(Transfer::manifestPathIn(entry.path()), false, ec);
    if (!info) info = native::pathInfo(entry.path(), false, ec);
    if (!info || now - info->modifiedNs <= std::chrono::nanoseconds(partialMaxAge).count()) continue;
    forget(name);
    co_await removeFolder(entry.path());
  }
}

asio::awaitable<void> TolkaReceiver::cleanUpEveryInterval() {
  for (;;) {
    asio::co_spawn(executor_, cleanUpPartials(), asio::detached);
    cleanupTimer_->expires_after(options_.cleanupInterval);
    auto [ec] = co_await cleanupTimer_->async_wait(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
  }
}

}  // namespace tolka::core
