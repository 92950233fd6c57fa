#pragma once
// The phone-facing HTTPS service.
#include "core/async/event_channel.h"
#include "core/async/signal.h"
#include "core/device_store.h"
#include "core/http/server.h"
#include "core/identity.h"
#include "core/invite.h"
#include "core/outbox.h"
#include "core/protocol.h"
#include "core/receiver_events.h"
#include "core/receiver_log.h"
#include "core/spare_buffers.h"
#include "core/transfer.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <exception>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolka::core {

// No address or port could be opened.
class SocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An operation that needs the running service was called while it is not running.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Asks the user whether a phone may pair. It may be abandoned when its time is up, so it takes
// the phone's description by value.
using ApprovePairing = std::function<boost::asio::awaitable<bool>(DeviceInfo)>;

// Ports and time limits in one place, so that tests can use a free port and short limits.
struct ReceiverOptions {
  std::uint16_t preferredPort = 52530;
  // Tried when the preferred port is taken, before any free port: the one used last time, so
  // that firewall rules and phones keep finding the service. 0: none.
  std::uint16_t fallbackPort = 0;
  http::Limits limits;
  std::chrono::steady_clock::duration inviteLifetime = std::chrono::seconds(300);
  std::chrono::steady_clock::duration approvalLimit = std::chrono::seconds(60);
  std::chrono::steady_clock::duration cleanupInterval = std::chrono::hours(1);
  // Progress events of one upload or download are at least this far apart (but the last).
  std::chrono::steady_clock::duration progressInterval = std::chrono::milliseconds(250);
  // The longest a phone's GET /v1/outbox is held while nothing is queued for it.
  std::chrono::steady_clock::duration offersWaitLimit = std::chrono::seconds(30);
  // Unfinished incoming transfers one phone may hold at once (known since the start or the last
  // change of save folder).
  std::size_t maxUnfinishedPerPhone = 20;
  // Incoming transfers kept in memory, and the files they may announce in all; the least recently
  // used that no request holds are read back from their folder when next needed. Records take some
  // 140 bytes a file: 32 transfers of 10,000 files held 46 MB.
  std::size_t cachedTransfers = 32;
  std::size_t cachedFiles = 20000;
};

class TolkaReceiver {
 public:
  // bindAddress none listens on the IPv6 and IPv4 wildcard addresses. Does no I/O.
  TolkaReceiver(boost::asio::any_io_executor executor,
                std::optional<boost::asio::ip::address> bindAddress, ApprovePairing approvePairing,
                PairedDeviceStore store, ReceiverIdentity identity, std::string name,
                std::filesystem::path outboxDir, std::filesystem::path saveDir,
                ReceiverOptions options = {});
  ~TolkaReceiver();
  TolkaReceiver(const TolkaReceiver&) = delete;
  TolkaReceiver& operator=(const TolkaReceiver&) = delete;

  ReceiverIdentity identity;
  PairedDeviceStore store;
  std::string name;

  boost::asio::awaitable<void> start();
  boost::asio::awaitable<void> stop();
  // The listening port; StateError "Receiver is not running" before start and after stop.
  std::uint16_t port() const;
  EventChannel<ReceiverEvent>& events() { return events_; }
  boost::asio::awaitable<void> setSaveDir(std::filesystem::path folder);
  // A new one-time invitation; the previous one stops working. Needs the running service.
  PairingInvite createInvite(std::vector<std::string> addresses);
  void cancelInvite();

  // Forgets the phone and stops at once everything it has running: uploads, downloads and
  // waiting polls end, its unfinished incoming transfers are dropped and its queued ones withdrawn.
  // The store is saved last; a failure to save is thrown after the rest is done.
  boost::asio::awaitable<void> unpair(std::string deviceId);
  // Drops an incoming transfer and refuses its id for the rest of the run.
  boost::asio::awaitable<void> cancelTransfer(std::string transferId);
  // Deletes partial transfers without activity for more than a day.
  boost::asio::awaitable<void> cleanUpPartials();

  // Queues local files for a phone; its waiting requests answer at once with the new transfer.
  boost::asio::awaitable<OutgoingTransfer> sendTo(PairedDevice device, std::vector<std::filesystem::path> files);
  // Withdraws a queued transfer and refuses its id for the rest of the run; a running download of
  // it stops at its next chunk. An unknown id is ignored.
  boost::asio::awaitable<void> cancelOutgoing(std::string transferId);
  std::vector<OutgoingTransfer> outgoing() const { return outbox_.all(); }

 private:
  struct Invite {
    std::string secret;
    std::chrono::steady_clock::time_point createdAt;
    int failures = 0;
  };

  // One running upload of one file.
  struct Upload {
    explicit Upload(boost::asio::any_io_executor executor, http::Request& request)
        : request(request), finished(std::move(executor)) {}
    http::Request& request;
    bool aborted = false;
    Signal finished;  // set once the upload has closed its part file and left uploads_
  };
  using TransferPtr = std::shared_ptr<Transfer>;

  // A checked part file waiting for its move into the save folder.
  struct PendingSave {
    TransferPtr transfer;
    TransferFile* file;
    std::string key;  // "transfer/file"
    std::filesystem::path target{};  // the free name chosen for it
    Signal done;
    bool lastOfTransfer = false;
    std::exception_ptr error{};  // when done without being saved
  };

  boost::asio::awaitable<void> handle(http::Request& request);
  boost::asio::awaitable<void> pair(http::Request& request);
  boost::asio::awaitable<void> putManifest(http::Request& request, const PairedDevice& device,
                                           const std::string& transferId);
  boost::asio::awaitable<void> cancel(http::Request& request, const PairedDevice& device,
                                      const std::string& transferId);
  boost::asio::awaitable<void> upload(http::Request& request, const PairedDevice& device,
                                      const std::string& transferId, const std::string& fileId);
  boost::asio::awaitable<void> complete(http::Request& request, const PairedDevice& device,
                                        const std::string& transferId, const std::string& fileId);
  boost::asio::awaitable<void> offers(http::Request& request, const PairedDevice& device);
  boost::asio::awaitable<void> serve(http::Request& request, const PairedDevice& device,
                                     const std::string& transferId, const std::string& fileId);
  boost::asio::awaitable<void> delivered(http::Request& request, const PairedDevice& device,
                                         const std::string& transferId, const std::string& fileId);
  boost::asio::awaitable<void> declined(http::Request& request, const PairedDevice& device,
                                        const std::string& transferId);

  std::filesystem::path partialRoot() const { return saveDir_ / ".tolka-partial"; }
  // The partial root, or none when a link stands in its place (said once, in the log and by
  // PartialFolderRefused).
  std::optional<std::filesystem::path> usablePartialRoot();
  // Takes a transfer out of the cache and of its phone's unfinished ones, and marks it gone for
  // requests still holding it.
  void forget(const std::string& transferId);
  // Enters a transfer in the cache, letting go of the least recently used ones beyond its size.
  void remember(const TransferPtr& transfer);
  // The transfer from the cache or from its folder; null when there is none.
  TransferPtr loadTransfer(const std::string& transferId);
  std::pair<TransferPtr, TransferFile*> findFile(const PairedDevice& device, const std::string& transferId,
                                                 const std::string& fileId);
  // The phone's queued transfer and file; 410 when cancelled on the computer, else 404.
  std::pair<OutgoingTransfer*, OutgoingFile*> outgoingFile(const PairedDevice& device, const std::string& transferId,
                                                           const std::string& fileId);
  // Lets the offers requests woken by stop answer before the server closes.
  boost::asio::awaitable<void> letOffersAnswer();
  // 410 when the transfer was cancelled on the computer, 404 when it is gone otherwise: for
  // requests that waited since they found it.
  void stillWanted(const Transfer& transfer) const;
  struct Saved {
    std::filesystem::path file;
    bool lastOfTransfer = false;  // this save finished the transfer: true for one save only
  };
  // Moves a checked part file into the save folder under a free name and records it.
  // Completions that arrive together are committed as one group, sharing their flushes. The
  // caller makes sure no other save of the file is under way (settleSaves).
  boost::asio::awaitable<Saved> save(TransferPtr transfer, TransferFile& file, std::string key);
  // Commits the queued saves, group after group, until none is left.
  boost::asio::awaitable<void> commitSaves();
  // Moves the files of one group once their bytes and records are on disk, and flushes the
  // folders they moved between.
  boost::asio::awaitable<void> commit(const std::vector<std::shared_ptr<PendingSave>>& group);
  // Marks a save done: saved, or failed with error.
  void endSave(PendingSave& pending, std::exception_ptr error);
  // A save of a file whose "transfer/file" key passes test, queued or committing; null if none.
  std::shared_ptr<PendingSave> saveOf(const std::function<bool(const std::string&)>& test) const;
  bool saving(const std::function<bool(const std::string&)>& test) const { return saveOf(test) != nullptr; }
  // Waits until no such save is left.
  boost::asio::awaitable<void> settleSaves(const std::function<bool(const std::string&)>& test);
  boost::asio::awaitable<void> drop(TransferPtr transfer);
  boost::asio::awaitable<void> abortUploads(const std::function<bool(const std::string&)>& test);
  boost::asio::awaitable<void> abortUpload(const std::string& key);
  boost::asio::awaitable<void> removeFolder(std::filesystem::path folder);
  boost::asio::awaitable<void> cleanUpEveryInterval();
  boost::asio::awaitable<void> route(http::Request& request);
  // Every incoming transfer of the phone the service holds, in memory or on disk.
  std::vector<TransferPtr> transfersOf(const std::string& deviceId);
  PairedDevice authenticate(const http::Request& request) const;
  boost::asio::awaitable<json::object> readJson(http::Request& request);
  boost::asio::awaitable<void> sendJson(http::Request& request, int status, const json::object& body);
  static boost::asio::awaitable<void> sendNoContent(http::Request& request);
  // This computer as phones know it: {"id", "name"}.
  json::object receiverInfo() const;
  // A reply of one member. (Braced JSON built inside a coroutine trips GCC 12, so replies are made
  // by plain functions.)
  static json::object reply(std::string_view key, json::value value);
  static json::object reply(std::string_view key, std::string_view text) { return reply(key, json::value(text)); }
  // 410 "cancelled": the transfer was cancelled on the computer.
  static HttpError cancelledOnComputer();

  boost::asio::any_io_executor executor_;
  ApprovePairing approvePairing_;
  ReceiverOptions options_;
  std::optional<boost::asio::ip::address> bindAddress_;
  std::filesystem::path saveDir_;
  std::optional<std::filesystem::path> refusedPartialRoot_;  // the link last reported
  std::unique_ptr<http::Server> server_;
  EventChannel<ReceiverEvent> events_;
  TransferLog transferLog_;
  EventChannel<ReceiverEvent>::Subscription logged_;
  // The requests of paired phones while they run, so that unpairing can end them at once.
  std::multimap<std::string, http::Request*, std::less<>> serving_;
  std::optional<Invite> invite_;
  bool pairingPending_ = false;
  std::set<std::string, std::less<>> cancelled_;
  std::map<std::string, TransferPtr, std::less<>> transfers_;
  std::uint64_t useClock_ = 0;  // orders the cached transfers by last use
  std::map<std::string, std::set<std::string>, std::less<>> unfinished_;  // device id -> transfer ids
  std::map<std::string, std::shared_ptr<Upload>, std::less<>> uploads_;  // "transfer/file" -> upload
  std::map<std::string, std::string, std::less<>> digests_;  // of files streamed whole from byte 0
  // Uploads are written to disk and hashed in chunks of this size; a few are kept between uploads.
  static constexpr std::size_t uploadChunk = 1024 * 1024;
  SpareBuffers spareChunks_{uploadChunk, 8};
  std::map<std::string, std::shared_ptr<PendingSave>, std::less<>> saves_;  // every save not yet done, by key
  std::vector<std::shared_ptr<PendingSave>> queuedSaves_;  // those waiting for a group
  bool committerRunning_ = false;
  std::unique_ptr<boost::asio::steady_timer> cleanupTimer_;
  Outbox outbox_;
  bool stopping_ = false;  // offers requests no longer wait
  std::size_t answeringOffers_ = 0;  // offers requests between their wait and their answer
  boost::asio::steady_timer offersAnswered_;  // woken when one of them has answered
  boost::asio::thread_pool pool_{2};  // blocking file work: hashing, deleting folders, reading downloads
};

}  // namespace tolka::core
