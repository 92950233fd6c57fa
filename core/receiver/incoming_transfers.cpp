#include "core/receiver/incoming_transfers.h"

#include "core/async/offload.h"
#include "core/crash_point.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/hash_stage.h"
#include "core/log.h"
#include "core/native_file.h"
#include "core/receiver/replies.h"
#include "core/safe_names.h"
#include "core/text.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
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


constexpr std::size_t minimumRead = 64 * 1024;  // room left in a chunk worth another read
constexpr std::size_t firstRead = 16 * 1024;    // a TLS record: what an upload waits for its first bytes with

std::function<bool(const std::string&)> only(const std::string& key) {
  return [&key](const std::string& other) { return other == key; };
}

bool failedForLackOfSpace(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    return core::isDiskFull(e.code());
  } catch (...) {
    return false;  // rethrown as it is by the caller
  }
}

struct PartFileState {
  std::int64_t size;
  std::int64_t modifiedNs;
  bool operator==(const PartFileState&) const = default;
};

std::optional<PartFileState> stateOf(const fs::path& partFile) {
  std::error_code error;
  const std::optional<FileInfo> info = native::pathInfo(partFile, false, error);
  if (!info) return std::nullopt;
  return PartFileState{info->size, info->modifiedNs};
}

}  // namespace

const IncomingTransfers::KeyTest IncomingTransfers::everyKey = [](const std::string&) { return true; };

IncomingTransfers::IncomingTransfers(const ServiceContext& service, fs::path saveDir)
    : service_(service),
      saveDir_(std::move(saveDir)),
      committer_(service.executor, service.pool, saveDir_, [this](const Transfer& transfer) { stillWanted(transfer); }) {}

std::optional<fs::path> IncomingTransfers::usablePartialRoot() {
  const fs::path root = partialRoot();
  if (!isLink(root)) return root;
  // Anyone able to write in the save folder could plant it; the clean-up would then delete
  // whatever it points to.
  if (refusedPartialRoot_ != root) {
    refusedPartialRoot_ = root;
    const std::string message = "Unfinished transfers are not kept: " + utf8Of(root) + " is a link, not a folder";
    logger(LogArea::transfers).error("{}", message);
    service_.events.emit(PartialFolderRefused{root, message});
  }
  return std::nullopt;
}

IncomingTransfers::TransferPtr IncomingTransfers::loadTransfer(const std::string& transferId) {
  if (removals_.contains(transferId)) return nullptr;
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

void IncomingTransfers::remember(const TransferPtr& transfer) {
  transfer->lastUsed = ++useClock_;
  transfers_[transfer->id] = transfer;
  std::size_t cachedFiles = 0;
  for (const auto& [id, cached] : transfers_) cachedFiles += cached->files.size();
  while (transfers_.size() > service_.options.cachedTransfers || cachedFiles > service_.options.cachedFiles) {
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

asio::awaitable<IncomingTransfers::Announced> IncomingTransfers::announce(const PairedDevice& device,
                                                                         std::string transferId,
                                                                         json::object manifest) {
  co_await settleRemoval(transferId);
  // The computer may have cancelled the id while the body was arriving or the old one was removed.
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
  if (!transfer && unfinished_[device.id].size() >= service_.options.maxUnfinishedPerPhone) {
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
  co_return Announced{entries, std::move(statuses), transfer != nullptr};
}

asio::awaitable<void> IncomingTransfers::cancelByPhone(const PairedDevice& device, const std::string& transferId) {
  if (!isValidTransferId(transferId)) co_return;
  co_await settleRemoval(transferId);
  if (TransferPtr transfer = loadTransfer(transferId); transfer && transfer->deviceId == device.id) {
    co_await drop(transfer);
    service_.events.emit(TransferCancelled{device, transferId, true});
  }
}

asio::awaitable<void> IncomingTransfers::cancelHere(std::string transferId) {
  if (!isValidTransferId(transferId)) co_return;
  // Refused from now on, so that uploads ended below already answer "cancelled".
  cancelled_.insert(transferId);
  co_await settleRemoval(transferId);
  TransferPtr transfer = loadTransfer(transferId);
  if (!transfer) co_return;
  co_await drop(transfer);
  if (std::optional<PairedDevice> device = service_.devices.byId(transfer->deviceId)) {
    service_.events.emit(TransferCancelled{std::move(*device), transferId, false});
  }
}

std::vector<IncomingTransfers::TransferPtr> IncomingTransfers::transfersOf(const std::string& deviceId) {
  std::vector<std::string> ids;
  if (const std::optional<fs::path> root = usablePartialRoot()) {
    std::error_code ec;
    for (fs::directory_iterator it(*root, ec), end; !ec && it != end; it.increment(ec)) {
      ids.push_back(it->path().filename().string());
    }
    // No partial folder yet holds nothing; any other failure leaves the transfers not listed.
    if (ec && ec != std::errc::no_such_file_or_directory) logAbsorbed(LogArea::transfers, "Listing " + utf8Of(*root), ec);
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

asio::awaitable<void> IncomingTransfers::drop(TransferPtr transfer) {
  co_await settleRemoval(transfer->id);
  const auto removed = std::make_shared<Signal>(service_.executor);
  removals_.emplace(transfer->id, removed);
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
  co_await committer_.settle(ofTransfer);
  co_await settleRecordWrites(transfer->id);
  co_await removeFolder(transfer->dir);
  removals_.erase(transfer->id);
  removed->set();
}

asio::awaitable<void> IncomingTransfers::settleRemoval(const std::string& transferId) {
  while (removals_.contains(transferId)) {
    const std::shared_ptr<Signal> removed = removals_.find(transferId)->second;
    co_await removed->wait();
  }
}

asio::awaitable<void> IncomingTransfers::dropDevice(const std::string& deviceId) {
  for (const TransferPtr& transfer : transfersOf(deviceId)) {
    cancelled_.insert(transfer->id);
    co_await drop(transfer);
  }
}

asio::awaitable<void> IncomingTransfers::setSaveDir(fs::path folder) {
  co_await abortUploads(everyKey);
  for (auto& [id, transfer] : transfers_) transfer->gone = true;
  co_await committer_.settle(everyKey);  // those already moving finish in the old folder
  transfers_.clear();
  unfinished_.clear();
  digests_.clear();
  saveDir_ = std::move(folder);
}

void IncomingTransfers::forget(const std::string& transferId) {
  if (const auto it = transfers_.find(transferId); it != transfers_.end()) {
    it->second->gone = true;
    transfers_.erase(it);
  }
  for (auto& [device, ids] : unfinished_) ids.erase(transferId);
}

asio::awaitable<void> IncomingTransfers::abortUploads(const KeyTest& test) {
  std::vector<std::string> keys;
  for (const auto& [key, upload] : uploads_) {
    if (test(key)) keys.push_back(key);
  }
  for (const std::string& key : keys) co_await abortUpload(key);
}

asio::awaitable<void> IncomingTransfers::abortUpload(const std::string& key) {
  const auto it = uploads_.find(key);
  if (it == uploads_.end()) co_return;
  const std::shared_ptr<Upload> running = it->second;
  if (!running->aborted) {
    running->aborted = true;
    running->body.cancel();
  }
  co_await running->finished.wait();
}

asio::awaitable<void> IncomingTransfers::removeFolder(fs::path folder) {
  // Moved aside at once, so that a request arriving while the files are deleted finds no trace of
  // the transfer and a new one under the same id gets a fresh folder. A crash leaves only a
  // ".removing-" folder, which the next clean-up pass deletes.
  fs::path doomed = folder.parent_path() / (std::string(removingPrefix) + folder.filename().string() + "-" + randomId(6));
  if (const std::error_code moved = native::moveNoReplace(folder, doomed)) {
    if (moved == std::errc::no_such_file_or_directory) co_return;
    doomed = folder;
  }
  // Left-overs are retried by the next clean-up pass.
  auto removing = offload(service_.pool, [doomed] {
    std::error_code ec;
    fs::remove_all(doomed, ec);  // removes links as links, never what they point to
    if (ec) logAbsorbed(LogArea::transfers, "Deleting " + utf8Of(doomed), ec);
  });
  co_await std::move(removing);
}

asio::awaitable<void> IncomingTransfers::cleanUpPartials() {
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
    if (ec) {
      logAbsorbed(LogArea::transfers, "Clean-up looking at " + utf8Of(entry.path()), ec);
      continue;
    }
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
    if (committer_.saving(ofTransfer) || recordWrites_.contains(name) ||
        std::any_of(uploads_.begin(), uploads_.end(), [&ofTransfer](const auto& u) { return ofTransfer(u.first); })) {
      continue;  // a running upload, save or rewrite keeps its transfer alive
    }
    // The times of the manifest itself, or of the folder: a link put there is never followed.
    std::optional<FileInfo> info = native::pathInfo(Transfer::manifestPathIn(entry.path()), false, ec);
    if (!info) info = native::pathInfo(entry.path(), false, ec);
    if (!info && ec) logAbsorbed(LogArea::transfers, "Clean-up reading the age of " + utf8Of(entry.path()), ec);
    if (!info || now - info->modifiedNs <= std::chrono::nanoseconds(partialMaxAge).count()) continue;
    forget(name);
    co_await removeFolder(entry.path());
  }
}

void IncomingTransfers::startCleanUps() {
  cleanupTimer_ = std::make_unique<asio::steady_timer>(service_.executor);
  asio::co_spawn(service_.executor, cleanUpEveryInterval(), asio::detached);
}

void IncomingTransfers::stopCleanUps() {
  if (cleanupTimer_) cleanupTimer_->cancel();
}

asio::awaitable<void> IncomingTransfers::cleanUpEveryInterval() {
  for (;;) {
    asio::co_spawn(service_.executor, cleanUpPartials(), asio::detached);
    cleanupTimer_->expires_after(service_.options.cleanupInterval);
    auto [ec] = co_await cleanupTimer_->async_wait(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
  }
}


std::pair<IncomingTransfers::TransferPtr, TransferFile*> IncomingTransfers::findFile(const PairedDevice& device,
                                                                              const std::string& transferId,
                                                                              const std::string& fileId) {
  if (isValidTransferId(transferId)) {
    if (TransferPtr transfer = loadTransfer(transferId); transfer && transfer->deviceId == device.id) {
      if (TransferFile* file = transfer->file(fileId)) return {transfer, file};
    }
  }
  throw HttpError(404, "not_found", "No such transfer or file");
}

asio::awaitable<std::int64_t> IncomingTransfers::upload(UploadRequest request, const PairedDevice& device,
                                            const std::string& transferId, const std::string& fileId) {
  const auto found = findFile(device, transferId, fileId);
  const TransferPtr transfer = found.first;
  TransferFile* const file = found.second;
  if (file->savedAs) throw HttpError(409, "already_done", "File already saved");
  const std::optional<std::int64_t> offset = request.offset;
  if (!offset || *offset < 0) throw HttpError(400, "bad_request", "Missing or bad offset");

  const std::string key = transferId + "/" + fileId;
  while (uploads_.contains(key)) co_await abortUpload(key);
  co_await committer_.settle(only(key));
  // While the old upload ended, the file may have been completed or its transfer dropped.
  stillWanted(*transfer);
  if (file->savedAs) throw HttpError(409, "already_done", "File already saved");
  digests_.erase(key);

  const fs::path part = transfer->partFile(*file);
  const std::int64_t size = file->entry.size;
  if (*offset > 0) {
    const std::int64_t held = fileSizeOr0(part);
    if (*offset > held) {
      throw HttpError(409, "offset_mismatch", "Resume from byte " + std::to_string(held), {{"received", held}});
    }
  }
  if (const auto length = request.length; length && *length > static_cast<std::uint64_t>(size - *offset)) {
    throw HttpError(400, "too_much_data", "More data than the file size");
  }
  transfer->touch();

  const auto running = std::make_shared<Upload>(service_.executor, request.body);
  uploads_[key] = running;
  std::int64_t received = *offset;
  // Only a file streamed whole from its first byte gets its digest here; a resumed one is hashed
  // from disk at its completion. Its buffer is taken with the first chunk.
  std::optional<HashStage> hashing;
  const auto hashed = [&]() -> HashStage* {
    if (*offset == 0 && !hashing) {
      const bool singleChunk = size <= static_cast<std::int64_t>(uploadChunk);
      hashing.emplace(service_.pool, service_.executor, singleChunk, singleChunk ? std::vector<char>() : spareChunks_.take(uploadChunk));
    }
    return hashing ? &*hashing : nullptr;
  };

  const int fileIndex = static_cast<int>(file - transfer->files.data());
  const auto progress = [&](bool interrupted = false) {
    service_.events.emit(TransferProgress{device, transferId, fileIndex, static_cast<int>(transfer->files.size()),
                                          transfer->savedBytes + received, transfer->totalBytes, file->entry.name,
                                          size, received, interrupted});
  };
  // Reported at once, not after the first chunk: a slow phone's transfer shows (and can be
  // cancelled) from its first byte.
  progress();

  std::exception_ptr error;
  bool cut = false;
  try {
    PartFile out(part, *offset);
    // TLS hands the body over one record (16 KiB) at a time; pieces are gathered into one chunk
    // per write. Each piece is checked against the size before it joins the chunk. A small file
    // gets a chunk of its own size (at least one byte, to see data past its end): making and
    // clearing a whole megabyte would cost more than receiving it. The chunk is taken once the
    // first bytes are there: a phone may hold many uploads open without sending anything.
    const auto chunkSize = static_cast<std::size_t>(
        std::clamp<std::int64_t>(size - *offset, 1, static_cast<std::int64_t>(uploadChunk)));
    std::vector<char> chunk(std::min(chunkSize, firstRead));
    std::size_t filled = 0;
    bool tooMuch = false;
    auto lastProgress = std::chrono::steady_clock::now();
    for (bool more = true; more;) {
      std::size_t n = 0;
      if (!running->aborted) {
        try {
          n = co_await request.body.read(asio::buffer(chunk.data() + filled, chunk.size() - filled));
        } catch (...) {
          // The phone went away or fell silent: what arrived stays for a later resume.
          logAbsorbed(LogArea::transfers, "Receiving " + key);
          cut = true;
        }
      }
      if (n > 0 && chunk.size() < chunkSize) {
        std::vector<char> whole = spareChunks_.take(chunkSize);
        std::copy_n(chunk.begin(), filled + n, whole.begin());
        chunk = std::move(whole);
      }
      tooMuch = static_cast<std::int64_t>(n) > size - received - static_cast<std::int64_t>(filled);
      more = n > 0 && !tooMuch;
      if (more) filled += n;
      if (filled == 0 || (more && chunk.size() - filled >= minimumRead)) continue;
      out.write(chunk.data(), filled);
      crashPoint("part-write");
      if (HashStage* const stage = hashed()) co_await stage->add(chunk, filled);
      received += static_cast<std::int64_t>(filled);
      filled = 0;
      const auto now = std::chrono::steady_clock::now();
      if (now - lastProgress >= service_.options.progressInterval || received == size) {
        lastProgress = now;
        progress();
      }
    }
    if (tooMuch) throw HttpError(400, "too_much_data", "More data than the file size");
    if (received == size && !running->aborted) {
      if (HashStage* const stage = hashed()) {
        std::string digest = co_await stage->finish();
        digests_[key] = std::move(digest);
        spareChunks_.giveBack(stage->takeBuffer());
      }
    }
    spareChunks_.giveBack(std::move(chunk));
  } catch (...) {
    error = std::current_exception();
  }

  if (const auto it = uploads_.find(key); it != uploads_.end() && it->second == running) uploads_.erase(it);
  running->finished.set();
  if (cut) progress(true);

  if (cancelled_.contains(transferId)) throw cancelledOnComputer();
  if (error && failedForLackOfSpace(error)) {
    throw HttpError(507, "insufficient_storage", "The computer's disk is full", {{"received", received}});
  }
  if (error) std::rethrow_exception(error);
  co_return received;
}

asio::awaitable<void> IncomingTransfers::rewriteRecord(TransferPtr transfer) {
  // Removed while its last file was saved: nothing of it may be written again.
  if (transfer->gone) co_return;
  const auto written = std::make_shared<Signal>(service_.executor);
  const auto entry = recordWrites_.emplace(transfer->id, written);
  // Writing the manifest waits for the disk, so only reading the transfer happens here.
  auto folding = offload(service_.pool, [transfer, text = transfer->record()] { transfer->fold(text); });
  try {
    co_await std::move(folding);
  } catch (...) {
    // Every completion is in the log, which the next load folds.
    logAbsorbed(LogArea::transfers, "Folding the completions of transfer " + transfer->id);
  }
  recordWrites_.erase(entry);
  written->set();
}

asio::awaitable<void> IncomingTransfers::settleRecordWrites(const std::string& transferId) {
  while (recordWrites_.contains(transferId)) {
    const std::shared_ptr<Signal> written = recordWrites_.find(transferId)->second;
    co_await written->wait();
  }
}

void IncomingTransfers::stillWanted(const Transfer& transfer) const {
  if (cancelled_.contains(transfer.id)) throw cancelledOnComputer();
  if (transfer.gone) throw HttpError(404, "not_found", "No such transfer or file");
}

asio::awaitable<std::string> IncomingTransfers::complete(const PairedDevice& device, const std::string& transferId,
                                                      const std::string& fileId, std::string expected) {
  const auto found = findFile(device, transferId, fileId);
  const TransferPtr transfer = found.first;
  TransferFile* const file = found.second;
  if (file->savedAs) co_return *file->savedAs;
  const std::string key = transferId + "/" + fileId;
  while (uploads_.contains(key)) co_await abortUpload(key);
  co_await committer_.settle(only(key));
  stillWanted(*transfer);
  if (file->savedAs) co_return *file->savedAs;  // completed by another request meanwhile

  const fs::path part = transfer->partFile(*file);
  const std::optional<PartFileState> before = stateOf(part);
  const std::int64_t held = before ? before->size : 0;
  if (held != file->entry.size) {
    throw HttpError(409, "incomplete", "File is not fully received yet", {{"received", held}});
  }

  std::optional<std::string> streamed;
  if (const auto it = digests_.find(key); it != digests_.end()) {
    streamed = std::move(it->second);
    digests_.erase(it);
  }
  std::string actual;
  if (streamed) {
    actual = std::move(*streamed);
  } else {
    // Hashing a resumed file blocks, so it runs off the engine thread: a file of several GB must
    // not hold up other phones. Another request may act on the file meanwhile, so the result only
    // counts if nothing changed.
    auto hashing = offload(service_.pool, [part] { return sha256HexOfFile(part); });
    actual = co_await std::move(hashing);
    // Another completion of the file that was checked first may be saving it now.
    co_await committer_.settle(only(key));
    stillWanted(*transfer);
    if (file->savedAs) co_return *file->savedAs;
    if (uploads_.contains(key) || stateOf(part) != before) {
      throw HttpError(409, "incomplete", "File is not fully received yet", {{"received", fileSizeOr0(part)}});
    }
  }
  if (actual != expected) {
    std::error_code failed;
    fs::remove(part, failed);
    if (failed) logAbsorbed(LogArea::transfers, "Removing a damaged part file", failed);
    throw HttpError(422, "checksum_mismatch", "File arrived damaged; send it again");
  }

  const SaveCommitter::Saved saved = co_await committer_.save(transfer, *file, key);
  service_.events.emit(FileSaved{device, transferId, saved.file, file->entry.size});
  if (saved.lastOfTransfer) {
    co_await rewriteRecord(transfer);
    unfinished_[device.id].erase(transferId);
    std::vector<fs::path> files;
    files.reserve(transfer->files.size());
    for (const TransferFile& f : transfer->files) files.push_back(joinPath(saveDir_, *f.savedAs));
    service_.events.emit(TransferFinished{device, transferId, std::move(files)});
  }
  co_return *file->savedAs;
}

}  // namespace tolka::core
