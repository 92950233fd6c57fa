// Incoming transfers: manifests, cancelling and the clean-up of partial folders.
#include "core/async/offload.h"
#include "core/files.h"
#include "core/log.h"
#include "core/receiver.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace tolka::core {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

constexpr auto partialMaxAge = std::chrono::hours(24);

std::function<bool(const std::string&)> keysOf(const std::string& transferId) {
  return [prefix = transferId + "/"](const std::string& key) { return key.starts_with(prefix); };
}

}  // namespace

TolkaReceiver::TransferPtr TolkaReceiver::loadTransfer(const std::string& transferId) {
  if (const auto it = transfers_.find(transferId); it != transfers_.end()) return it->second;
  auto loaded = Transfer::load(transferId, partialRoot() / transferId);
  if (!loaded) return nullptr;
  auto transfer = std::make_shared<Transfer>(std::move(*loaded));
  transfers_[transferId] = transfer;
  return transfer;
}

asio::awaitable<void> TolkaReceiver::putManifest(http::Request& request, const PairedDevice& device,
                                                 const std::string& transferId) {
  if (!isValidTransferId(transferId)) throw HttpError(400, "bad_request", "Bad transfer id");
  const json::object manifest = co_await readJson(request);
  const std::vector<FileEntry> entries = parseManifest(manifest);

  TransferPtr transfer = loadTransfer(transferId);
  if (transfer && transfer->deviceId != device.id) throw HttpError(404, "not_found", "No such transfer");
  if (transfer && !std::equal(entries.begin(), entries.end(), transfer->files.begin(), transfer->files.end(),
                              [](const FileEntry& e, const TransferFile& f) { return e.sameAs(f.entry); })) {
    throw HttpError(409, "manifest_mismatch", "This transfer was started with different files");
  }

  json::array statuses;
  std::int64_t needed = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FileStatus status =
        transfer ? transfer->status(transfer->files[i]) : FileStatus{entries[i].id, 0, std::nullopt};
    if (!status.savedAs) needed += entries[i].size - status.received;
    statuses.push_back(status.toJson());
  }

  fs::create_directories(saveDir_);
  if (const auto free = diskFreeBytes(saveDir_); free && static_cast<std::uint64_t>(needed) > *free) {
    throw HttpError(507, "insufficient_storage",
                    "Not enough free space on the computer (" +
                        std::to_string(static_cast<std::uint64_t>(needed) - *free) + " more bytes needed)");
  }

  if (transfer) {
    transfer->touch();
  } else {
    if (fs::create_directories(partialRoot())) hideOnWindows(partialRoot());
    auto created = std::make_shared<Transfer>(Transfer{transferId, device.id, partialRoot() / transferId, {}});
    for (const FileEntry& entry : entries) created->files.push_back({entry, std::nullopt});
    created->save();  // creates its folder
    transfers_[transferId] = created;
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
  std::error_code ec;
  for (fs::directory_iterator it(partialRoot(), ec), end; !ec && it != end; it.increment(ec)) {
    ids.push_back(it->path().filename().string());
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
    } catch (const std::exception& e) {
      // A damaged transfer belongs to nobody; the clean-up removes it when it is old.
      logger(LogArea::transfers).warn("transfer {} cannot be read: {}", id, e.what());
    }
  }
  return found;
}

asio::awaitable<void> TolkaReceiver::drop(TransferPtr transfer) {
  const auto ofTransfer = keysOf(transfer->id);
  co_await abortUploads(ofTransfer);
  std::erase_if(digests_, [&ofTransfer](const auto& entry) { return ofTransfer(entry.first); });
  if (const auto it = transfers_.find(transfer->id); it != transfers_.end() && it->second == transfer) {
    transfers_.erase(it);
  }
  co_await removeFolder(transfer->dir);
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
  // Left-overs are retried by the next clean-up pass.
  auto removing = offload(pool_, [folder] {
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) logger(LogArea::transfers).warn("could not remove {}: {}", folder.string(), error.message());
  });
  co_await std::move(removing);
}

asio::awaitable<void> TolkaReceiver::cleanUpPartials() {
  const fs::path root = partialRoot();
  std::vector<fs::path> folders;
  try {
    if (!fs::exists(root)) co_return;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
      if (entry.is_directory()) folders.push_back(entry.path());
    }
  } catch (const fs::filesystem_error& e) {
    logger(LogArea::transfers).warn("clean-up could not list {}: {}", root.string(), e.what());
    co_return;  // the next pass tries again
  }
  const auto now = fs::file_time_type::clock::now();
  for (const fs::path& folder : folders) {
    const std::string id = folder.filename().string();
    if (std::any_of(uploads_.begin(), uploads_.end(), [test = keysOf(id)](const auto& u) { return test(u.first); })) {
      continue;  // a running upload keeps its transfer alive
    }
    std::error_code ec;
    auto lastActivity = fs::last_write_time(Transfer::manifestPathIn(folder), ec);
    if (ec) lastActivity = fs::last_write_time(folder, ec);
    if (ec || now - lastActivity <= partialMaxAge) continue;
    transfers_.erase(id);
    co_await removeFolder(folder);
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
