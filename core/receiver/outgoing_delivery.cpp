// Sending to phones: offers, downloads, confirmations and declines, and the computer's side of it.
#include "core/receiver/outgoing_delivery.h"

#include "core/async/offload.h"
#include "core/files.h"
#include "core/http/range.h"
#include "core/receiver/replies.h"
#include "core/text.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

namespace tolka::core {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using asio::experimental::awaitable_operators::operator&&;

namespace {

constexpr std::size_t chunkSize = 256 * 1024;
constexpr std::int64_t maxWaitSeconds = 30;

// A queued file opened for reading. What is checked against the queued stamp is the opened file
// itself, so a file swapped in between the check and the reading is never sent.
class SourceFile {
 public:
  explicit SourceFile(const std::string& path)
      : path_(pathFromUtf8(path)), file_(NativeFile::open(path_, NativeFile::Open::readFollowing)) {
    if (!file_.isOpen() && file_.error() != std::errc::no_such_file_or_directory &&
        file_.error() != std::errc::not_a_directory) {
      fail();
    }
  }

  // None when the path is gone or no longer a plain file.
  std::optional<FileStamp> stamp() { return file_.isOpen() ? plainFileStamp(file_) : std::nullopt; }

  // Up to size bytes from offset; 0 at the end of the file.
  std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) {
    const std::optional<std::size_t> n = file_.readAt(buffer, size, offset);
    if (!n) fail();
    return *n;
  }

 private:
  [[noreturn]] void fail() const { throw fs::filesystem_error("Could not read", path_, file_.error()); }

  fs::path path_;
  NativeFile file_;
};

}  // namespace

OutgoingDelivery::OutgoingDelivery(const ServiceContext& service, fs::path outboxDir)
    : service_(service), outbox_(std::move(outboxDir)), offersAnswered_(service.executor) {}

void OutgoingDelivery::load() {
  outbox_.load([this](const std::string& deviceId) { return service_.devices.byId(deviceId).has_value(); });
}

std::pair<OutgoingTransfer*, OutgoingFile*> OutgoingDelivery::outgoingFile(const PairedDevice& device,
                                                                        const std::string& transferId,
                                                                        const std::string& fileId) {
  if (outbox_.isCancelled(transferId)) throw cancelledOnComputer();
  if (OutgoingTransfer* transfer = outbox_.byId(transferId); transfer && transfer->deviceId == device.id) {
    if (OutgoingFile* file = transfer->file(fileId)) return {transfer, file};
  }
  throw HttpError(404, "not_found", "No such transfer or file");
}

asio::awaitable<void> OutgoingDelivery::offers(const PairedDevice& device, std::int64_t waitSeconds,
                                               PhoneAnswer& answer) {
  const std::int64_t seconds = std::clamp<std::int64_t>(waitSeconds, 0, maxWaitSeconds);
  const auto limit = std::min<std::chrono::steady_clock::duration>(std::chrono::seconds(seconds),
                                                                    service_.options.offersWaitLimit);
  const bool waits = !stopping_ && seconds > 0 && outbox_.forDevice(device.id).empty();
  if (waits) {
    ++answeringOffers_;
    co_await outbox_.waitFor(device.id, limit);
  }
  json::array list;
  for (const OutgoingTransfer& transfer : outbox_.forDevice(device.id)) list.push_back(transfer.toOffer());
  const json::object body = reply("transfers", std::move(list));
  co_await answer.jsonBody(200, body);
  if (waits) {
    --answeringOffers_;
    offersAnswered_.cancel();
  }
}

asio::awaitable<void> OutgoingDelivery::stopWaiting() {
  stopping_ = true;
  outbox_.wakeAll();
  // Each answer is one small write, bounded by the connection's write limit.
  while (answeringOffers_ > 0) {
    offersAnswered_.expires_at(asio::steady_timer::time_point::max());
    co_await offersAnswered_.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

asio::awaitable<void> OutgoingDelivery::serve(const PairedDevice& device, const std::string& transferId,
                                              const std::string& fileId, std::optional<std::string> range,
                                              PhoneAnswer& answer) {
  const std::pair<OutgoingTransfer*, OutgoingFile*> found = outgoingFile(device, transferId, fileId);
  // Copied: the transfer may leave the outbox while the body streams.
  const OutgoingFile file = *found.second;
  const std::vector<OutgoingFile>& files = found.first->files;
  const auto fileIndex = static_cast<int>(found.second - files.data());
  const auto fileCount = static_cast<int>(files.size());
  const std::int64_t totalBytes = found.first->totalBytes();
  std::int64_t doneBefore = 0;
  for (int i = 0; i < fileIndex; ++i) doneBefore += files[i].done ? files[i].size : 0;

  // Opened and checked off the engine thread, like the reads below: opening a file on a network
  // share that has gone away can block.
  using Opened = std::pair<std::unique_ptr<SourceFile>, std::optional<FileStamp>>;
  auto opening = offload(service_.pool, [path = file.path] {
    auto source = std::make_unique<SourceFile>(path);
    std::optional<FileStamp> stamp = source->stamp();
    return Opened(std::move(source), stamp);
  });
  const Opened opened = co_await std::move(opening);
  SourceFile& source = *opened.first;
  const FileStamp queued{file.size, file.modified};
  if (opened.second != queued) {
    throw HttpError(409, "source_changed", file.name + " was changed or deleted on the computer");
  }

  const bool ranged = range.has_value();
  std::int64_t start = 0;
  if (ranged) {
    const std::optional<std::int64_t> from = http::rangeStart(*range);
    if (!from || *from > file.size) throw HttpError(400, "bad_request", "Bad range");
    start = *from;
  }
  std::optional<std::string> contentRange;
  if (ranged && start < file.size) {
    contentRange = "bytes " + std::to_string(start) + "-" + std::to_string(file.size - 1) + "/" + std::to_string(file.size);
  }

  std::int64_t sent = start;
  const auto report = [&] {
    service_.events.emit(OutgoingProgress{device, transferId, fileIndex, fileCount, doneBefore + sent, totalBytes});
  };
  co_await answer.begin(ranged ? 206 : 200, std::move(contentRange), static_cast<std::uint64_t>(file.size - start));
  // Two chunks: the next one is read on the pool while this one goes out, so that the engine
  // thread does not wait for the disk between writes. A body of one chunk needs no second.
  const auto chunkBytes = static_cast<std::size_t>(std::min<std::int64_t>(chunkSize, file.size - start));
  std::vector<char> chunk(chunkBytes);
  std::vector<char> next(file.size - start > static_cast<std::int64_t>(chunkSize) ? chunkBytes : 0);
  // Read off the engine thread: a slow disk or a network share must not hold up other phones.
  const auto readChunk = [this, from = &source, size = file.size](std::vector<char>& into, std::int64_t at) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(into.size(), size - at));
    return offload(service_.pool, [from, data = into.data(), wanted, at] { return from->readAt(data, wanted, at); });
  };
  auto lastReport = std::chrono::steady_clock::now();
  std::size_t n = 0;
  if (sent < file.size) {
    auto reading = readChunk(chunk, sent);
    n = co_await std::move(reading);
  }
  while (sent < file.size) {
    if (n == 0) throw fs::filesystem_error("The file got shorter while it was sent", file.path, std::error_code());
    // Ends the body short of its length, which tells the phone the download did not finish.
    if (outbox_.isCancelled(transferId)) co_return;
    const std::int64_t after = sent + static_cast<std::int64_t>(n);
    auto writing = answer.write(asio::buffer(chunk.data(), n));
    if (after < file.size) {
      auto both = readChunk(next, after) && std::move(writing);
      n = co_await std::move(both);
    } else {
      co_await std::move(writing);
    }
    sent = after;
    std::swap(chunk, next);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReport >= service_.options.progressInterval) {
      lastReport = now;
      report();
    }
  }
  report();
}

void OutgoingDelivery::delivered(const PairedDevice& device, const std::string& transferId, const std::string& fileId) {
  if (!outbox_.byId(transferId)) {
    // A confirmation for a transfer that is already gone is accepted, unless it was withdrawn.
    if (outbox_.isCancelled(transferId)) throw cancelledOnComputer();
    return;
  }
  const std::pair<OutgoingTransfer*, OutgoingFile*> found = outgoingFile(device, transferId, fileId);
  found.second->done = true;
  if (found.first->finished()) {
    outbox_.remove(transferId);
    service_.events.emit(OutgoingFinished{device, transferId});
  } else {
    outbox_.save(*found.first);
  }
}

void OutgoingDelivery::declined(const PairedDevice& device, const std::string& transferId) {
  if (const OutgoingTransfer* transfer = outbox_.byId(transferId); transfer && transfer->deviceId == device.id) {
    outbox_.remove(transferId);
    service_.events.emit(OutgoingCancelled{device, transferId, true});
  }
}

OutgoingTransfer OutgoingDelivery::sendTo(const PairedDevice& device, const std::vector<fs::path>& files) {
  return outbox_.add(device.id, files);
}

void OutgoingDelivery::cancel(const std::string& transferId) {
  const OutgoingTransfer* transfer = outbox_.byId(transferId);
  if (!transfer) return;
  const std::string deviceId = transfer->deviceId;
  outbox_.markCancelled(transferId);
  outbox_.remove(transferId);
  if (std::optional<PairedDevice> device = service_.devices.byId(deviceId)) {
    service_.events.emit(OutgoingCancelled{std::move(*device), transferId, false});
  }
}

void OutgoingDelivery::forgetDevice(const std::string& deviceId) {
  for (const OutgoingTransfer& transfer : outbox_.all()) {
    if (transfer.deviceId == deviceId) outbox_.markCancelled(transfer.id);
  }
  outbox_.removeDevice(deviceId);
  outbox_.wakeAll();  // its waiting polls answer now
}

}  // namespace tolka::core
