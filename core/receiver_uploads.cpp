// Uploads of incoming files and their completion.
#include "core/async/offload.h"
#include "core/crash_point.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/hash_stage.h"
#include "core/http/target.h"
#include "core/log.h"
#include "core/receiver.h"
#include "core/safe_names.h"
#include "core/text.h"

#include <boost/asio/buffer.hpp>

#include <algorithm>


namespace tolka::core {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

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
    return false;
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

std::pair<TolkaReceiver::TransferPtr, TransferFile*> TolkaReceiver::findFile(const PairedDevice& device,
                                                                              const std::string& transferId,
                                                                              const std::string& fileId) {
  if (isValidTransferId(transferId)) {
    if (TransferPtr transfer = loadTransfer(transferId); transfer && transfer->deviceId == device.id) {
      if (TransferFile* file = transfer->file(fileId)) return {transfer, file};
    }
  }
  throw HttpError(404, "not_found", "No such transfer or file");
}

asio::awaitable<void> TolkaReceiver::upload(http::Request& request, const PairedDevice& device,
                                            const std::string& transferId, const std::string& fileId) {
  const auto found = findFile(device, transferId, fileId);
  const TransferPtr transfer = found.first;
  TransferFile* const file = found.second;
  if (file->savedAs) throw HttpError(409, "already_done", "File already saved");
  const std::optional<std::int64_t> offset =
      parseInteger(http::queryParameter(request.target(), "offset").value_or(""));
  if (!offset || *offset < 0) throw HttpError(400, "bad_request", "Missing or bad offset");

  const std::string key = transferId + "/" + fileId;
  while (uploads_.contains(key)) co_await abortUpload(key);
  co_await settleSaves(only(key));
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
  if (const auto length = request.contentLength(); length && *length > static_cast<std::uint64_t>(size - *offset)) {
    throw HttpError(400, "too_much_data", "More data than the file size");
  }
  transfer->touch();

  const auto running = std::make_shared<Upload>(executor_, request);
  uploads_[key] = running;
  std::int64_t received = *offset;
  // Only a file streamed whole from its first byte gets its digest here; a resumed one is hashed
  // from disk at its completion. Its buffer is taken with the first chunk.
  std::optional<HashStage> hashing;
  const auto hashed = [&]() -> HashStage* {
    if (*offset == 0 && !hashing) {
      const bool singleChunk = size <= static_cast<std::int64_t>(uploadChunk);
      hashing.emplace(pool_, executor_, singleChunk, singleChunk ? std::vector<char>() : spareChunks_.take(uploadChunk));
    }
    return hashing ? &*hashing : nullptr;
  };

  const int fileIndex = static_cast<int>(file - transfer->files.data());
  const auto progress = [&] {
    events_.emit(TransferProgress{device, transferId, fileIndex, static_cast<int>(transfer->files.size()),
                                  transfer->savedBytes + received, transfer->totalBytes});
  };
  // Reported at once, not after the first chunk: a slow phone's transfer shows (and can be
  // cancelled) from its first byte.
  progress();

  std::exception_ptr error;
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
          n = co_await request.readBody(asio::buffer(chunk.data() + filled, chunk.size() - filled));
        } catch (...) {
          // The phone went away or fell silent: what arrived stays for a later resume.
          logAbsorbed(LogArea::transfers, "Receiving " + key);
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
      if (now - lastProgress >= options_.progressInterval || received == size) {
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

  if (cancelled_.contains(transferId)) throw cancelledOnComputer();
  if (error && failedForLackOfSpace(error)) {
    throw HttpError(507, "insufficient_storage", "The computer's disk is full", {{"received", received}});
  }
  if (error) std::rethrow_exception(error);
  const json::object answer = reply("received", received);
  co_await sendJson(request, 200, answer);
}

asio::awaitable<void> TolkaReceiver::rewriteRecord(TransferPtr transfer) {
  // Removed while its last file was saved: nothing of it may be written again.
  if (transfer->gone) co_return;
  const auto written = std::make_shared<Signal>(executor_);
  const auto entry = recordWrites_.emplace(transfer->id, written);
  // Writing the manifest waits for the disk, so only reading the transfer happens here.
  auto folding = offload(pool_, [transfer, text = transfer->record()] { transfer->fold(text); });
  try {
    co_await std::move(folding);
  } catch (...) {
    // Every completion is in the log, which the next load folds.
    logAbsorbed(LogArea::transfers, "Folding the completions of transfer " + transfer->id);
  }
  recordWrites_.erase(entry);
  written->set();
}

asio::awaitable<void> TolkaReceiver::settleRecordWrites(const std::string& transferId) {
  while (recordWrites_.contains(transferId)) {
    const std::shared_ptr<Signal> written = recordWrites_.find(transferId)->second;
    co_await written->wait();
  }
}

void TolkaReceiver::stillWanted(const Transfer& transfer) const {
  if (cancelled_.contains(transfer.id)) throw cancelledOnComputer();
  if (transfer.gone) throw HttpError(404, "not_found", "No such transfer or file");
}

asio::awaitable<void> TolkaReceiver::complete(http::Request& request, const PairedDevice& device,
                                              const std::string& transferId, const std::string& fileId) {
  const json::object body = co_await readJson(request);
  const std::string expected = asciiLower(field<json::string>(body, "sha256"));
  if (expected.size() != 64 || expected.find_first_not_of("0123456789abcdef") != std::string::npos) {
    throw HttpError(400, "bad_request", "sha256 must be 64 hex characters");
  }

  const auto found = findFile(device, transferId, fileId);
  const TransferPtr transfer = found.first;
  TransferFile* const file = found.second;
  const auto answerSaved = [&]() -> asio::awaitable<void> {
    const json::object answer = reply("savedAs", *file->savedAs);
    co_await sendJson(request, 200, answer);
  };
  if (file->savedAs) {
    co_await answerSaved();
    co_return;
  }
  const std::string key = transferId + "/" + fileId;
  while (uploads_.contains(key)) co_await abortUpload(key);
  co_await settleSaves(only(key));
  stillWanted(*transfer);
  if (file->savedAs) {
    co_await answerSaved();  // completed by another request meanwhile
    co_return;
  }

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
    auto hashing = offload(pool_, [part] { return sha256HexOfFile(part); });
    actual = co_await std::move(hashing);
    // Another completion of the file that was checked first may be saving it now.
    co_await settleSaves(only(key));
    stillWanted(*transfer);
    if (file->savedAs) {
      co_await answerSaved();
      co_return;
    }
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

  const Saved saved = co_await save(transfer, *file, key);
  events_.emit(FileSaved{device, transferId, saved.file});
  if (saved.lastOfTransfer) {
    co_await rewriteRecord(transfer);
    unfinished_[device.id].erase(transferId);
    std::vector<fs::path> files;
    files.reserve(transfer->files.size());
    for (const TransferFile& f : transfer->files) files.push_back(joinPath(saveDir_, *f.savedAs));
    events_.emit(TransferFinished{device, transferId, std::move(files)});
  }
  co_await answerSaved();
}

}  // namespace tolka::core
