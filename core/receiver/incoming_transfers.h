#pragma once
// Transfers phones send to this computer: their records in the save folder's ".tolka-partial"
// (a cache of them in memory), manifests, uploads of part files, completions and their saving,
// cancels from either end, and the clean-up of transfers left idle.
#include "core/async/signal.h"
#include "core/receiver/save_committer.h"
#include "core/receiver/service_context.h"
#include "core/spare_buffers.h"
#include "core/transfer.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolka::core {

// The body of an upload as it arrives.
class UploadBody {
 public:
  virtual ~UploadBody() = default;
  // Up to the buffer's size of the next bytes, 0 at the end; throws when the phone went away or
  // fell silent.
  virtual boost::asio::awaitable<std::size_t> read(boost::asio::mutable_buffer buffer) = 0;
  // Makes a pending read fail at once.
  virtual void cancel() = 0;
};

// What a phone sends to upload a file: the byte it starts from (none when it gave no number), the
// length it announced, and the bytes.
struct UploadRequest {
  std::optional<std::int64_t> offset;
  std::optional<std::uint64_t> length;
  UploadBody& body;
};

class IncomingTransfers {
 public:
  // Transfers are kept in saveDir's ".tolka-partial" and saved into saveDir.
  IncomingTransfers(const ServiceContext& service, std::filesystem::path saveDir);

  const std::filesystem::path& saveFolder() const { return saveDir_; }

  // Whether the computer cancelled the id during this run: such a transfer is refused.
  bool cancelledHere(std::string_view transferId) const { return cancelled_.contains(transferId); }

  // The phone announces a transfer's files (a manifest, as sent): the files and the status of
  // each, in order, and whether the transfer was known already (a resume). An id whose old
  // transfer is being removed waits for the removal and starts afresh.
  struct Announced {
    std::vector<FileEntry> files;
    json::array statuses;
    bool known = false;
  };
  boost::asio::awaitable<Announced> announce(const PairedDevice& device, std::string transferId,
                                             json::object manifest);
  // Receives bytes of a file from its offset on; the bytes held afterwards.
  boost::asio::awaitable<std::int64_t> upload(UploadRequest request, const PairedDevice& device,
                                              const std::string& transferId, const std::string& fileId);
  // Checks a fully received file against its digest (64 lower-case hex digits) and saves it;
  // the name it is saved under.
  boost::asio::awaitable<std::string> complete(const PairedDevice& device, const std::string& transferId,
                                               const std::string& fileId, std::string expected);
  // The phone drops one of its transfers; another phone's or an unknown one is ignored.
  boost::asio::awaitable<void> cancelByPhone(const PairedDevice& device, const std::string& transferId);
  // Drops a transfer and refuses its id for the rest of the run.
  boost::asio::awaitable<void> cancelHere(std::string transferId);
  // Drops every transfer of a phone and refuses their ids.
  boost::asio::awaitable<void> dropDevice(const std::string& deviceId);
  // Deletes partial transfers without activity for more than a day.
  boost::asio::awaitable<void> cleanUpPartials();
  // Runs cleanUpPartials now and every cleanup interval, until stopCleanUps.
  void startCleanUps();
  void stopCleanUps();
  // Ends every upload; those in the old folder finish their saves there.
  boost::asio::awaitable<void> setSaveDir(std::filesystem::path folder);
  // Ends every running upload at once.
  boost::asio::awaitable<void> abortUploads() { return abortUploads(everyKey); }
  // Waits until no save is under way.
  boost::asio::awaitable<void> settleSaves() { return committer_.settle(everyKey); }

 private:
  using TransferPtr = std::shared_ptr<Transfer>;
  using KeyTest = SaveCommitter::KeyTest;
  static const KeyTest everyKey;

  // One running upload of one file.
  struct Upload {
    explicit Upload(boost::asio::any_io_executor executor, UploadBody& body)
        : body(body), finished(std::move(executor)) {}
    UploadBody& body;
    bool aborted = false;
    Signal finished;  // set once the upload has closed its part file and left uploads_
  };

  std::filesystem::path partialRoot() const { return saveDir_ / ".tolka-partial"; }
  // The partial root, or none when a link stands in its place (said once, in the log and by
  // PartialFolderRefused).
  std::optional<std::filesystem::path> usablePartialRoot();
  // Takes a transfer out of the cache and of its phone's unfinished ones, and marks it gone for
  // requests still holding it.
  void forget(const std::string& transferId);
  // Enters a transfer in the cache, letting go of the least recently used ones beyond its size.
  void remember(const TransferPtr& transfer);
  // The transfer from the cache or from its folder; null when there is none or it is being removed.
  TransferPtr loadTransfer(const std::string& transferId);
  // Waits until no removal of the id is under way.
  boost::asio::awaitable<void> settleRemoval(const std::string& transferId);
  std::pair<TransferPtr, TransferFile*> findFile(const PairedDevice& device, const std::string& transferId,
                                                 const std::string& fileId);
  // Every incoming transfer of the phone, in memory or on disk.
  std::vector<TransferPtr> transfersOf(const std::string& deviceId);
  // 410 when the transfer was cancelled on the computer, 404 when it is gone otherwise: for
  // requests that waited since they found it.
  void stillWanted(const Transfer& transfer) const;
  // Writes the record of a finished transfer on the pool, as a rewrite that removal waits for.
  boost::asio::awaitable<void> rewriteRecord(TransferPtr transfer);
  // Waits until no record rewrite of the transfer is left.
  boost::asio::awaitable<void> settleRecordWrites(const std::string& transferId);
  boost::asio::awaitable<void> drop(TransferPtr transfer);
  boost::asio::awaitable<void> abortUploads(const KeyTest& test);
  boost::asio::awaitable<void> abortUpload(const std::string& key);
  boost::asio::awaitable<void> removeFolder(std::filesystem::path folder);
  boost::asio::awaitable<void> cleanUpEveryInterval();

  ServiceContext service_;
  std::filesystem::path saveDir_;
  std::optional<std::filesystem::path> refusedPartialRoot_;  // the link last reported
  std::set<std::string, std::less<>> cancelled_;
  std::map<std::string, TransferPtr, std::less<>> transfers_;
  std::uint64_t useClock_ = 0;  // orders the cached transfers by last use
  std::map<std::string, std::set<std::string>, std::less<>> unfinished_;  // device id -> transfer ids
  std::map<std::string, std::shared_ptr<Upload>, std::less<>> uploads_;  // "transfer/file" -> upload
  std::map<std::string, std::string, std::less<>> digests_;  // of files streamed whole from byte 0
  std::multimap<std::string, std::shared_ptr<Signal>, std::less<>> recordWrites_;  // by transfer id
  // Transfers being dropped, by id, each set once its folder is gone. Until then the folder still
  // holds the old records, which must not be read back as the transfer.
  std::map<std::string, std::shared_ptr<Signal>, std::less<>> removals_;
  // Uploads are written to disk and hashed in chunks of this size; a few are kept between uploads.
  static constexpr std::size_t uploadChunk = 1024 * 1024;
  SpareBuffers spareChunks_{uploadChunk, 8};
  SaveCommitter committer_;
  std::unique_ptr<boost::asio::steady_timer> cleanupTimer_;
};

}  // namespace tolka::core
