#include "tools/tolka-send/sender.h"

#include "core/async/semaphore.h"
#include "core/protocol.h"
#include "core/spare_buffers.h"
#include "tools/tolka-send/read_ahead.h"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <list>
#include <thread>

namespace tolka::send {

namespace json = boost::json;
using core::field;

namespace {

// A damaged file is sent again from the start this many times before giving up.
constexpr int damagedResends = 3;
// Transfers that vanish from the computer (cleaned up after a day, or a new save folder) are
// announced again this many times.
constexpr int reannouncements = 3;
// Completing a file that was not streamed whole makes the computer read it back to hash it.
constexpr std::int64_t slowestRehashBytesPerSecond = 50 * 1024 * 1024;
// Files up to smallFile fit one chunk. Runs of files up to mediumFile (photos and short clips)
// go side by side, so that each file's round trips hide behind the others' bytes, and the
// computer flushes the completions that arrive together at once.
constexpr std::int64_t smallFile = largestChunk;
constexpr std::int64_t mediumFile = 16 * largestChunk;
// Runs of files this small on average go over many connections: for them the round trips and
// the computer's flushes, not the bytes, take the time, and the more completions wait at a time,
// the fewer flushes each costs. Runs of larger files go over a few: 400 files of 500 KiB took a
// quarter less time over four connections than over thirty-two, and 100 files of 3 MiB a fifth
// to a third less than one by one.
constexpr std::int64_t smallOnAverage = 256 * 1024;
constexpr int sideBySide = 32;
constexpr std::ptrdiff_t mediumAtOnce = 4;
// The computer takes only a few connections from one address that have not shown the token yet,
// so new connections open this many at a time, each until its first file is answered.
constexpr std::ptrdiff_t openingAtOnce = 8;

// Chunk buffers for the files over smallFile in a run sent side by side, made when first needed.
// Taking one waits while all are in use: the computer holds two megabyte buffers for each such
// file it receives, so only a few go at a time.
class MediumBuffers {
 public:
  std::vector<char> take() {
    free_.acquire();
    const std::lock_guard lock(mutex_);
    return kept_.take(largestChunk);
  }

  void giveBack(std::vector<char> buffer) {
    {
      const std::lock_guard lock(mutex_);
      kept_.giveBack(std::move(buffer));
    }
    free_.release();
  }

 private:
  core::Semaphore free_{mediumAtOnce};
  std::mutex mutex_;
  core::SpareBuffers kept_{largestChunk, mediumAtOnce};
};

json::object completion(const std::string& sha256) {
  json::object body;
  body["sha256"] = sha256;
  return body;
}

}  // namespace

TransferSender::TransferSender(ReceiverLink& link, const ConfigStore& store, Progress& progress,
                               const TransferOptions& options)
    : link_(link),
      store_(store),
      progress_(progress),
      limiter_(options.rateLimit),
      reconnector_(link, store, progress, options.retryFor),
      buffer_(limiter_.chunkSize(largestChunk)) {}

std::size_t TransferSender::send(const std::string& transferId, const std::vector<SourceFile>& files) {
  transferId_ = transferId;
  files_ = &files;
  held_.assign(files.size(), 0);
  saved_.assign(files.size(), 0);
  skipped_.assign(files.size(), 0);
  reconnector_.succeeded();
  int vanished = 0;
  for (;;) {
    current_.reset();
    try {
      announce();
      sendAll();
      return static_cast<std::size_t>(std::count(skipped_.begin(), skipped_.end(), 1));
    } catch (const ServerError& e) {
      // The transfer is gone from the computer although nobody here cancelled it.
      if (e.code == "not_found" && ++vanished <= reannouncements) {
        checkStillWanted();
        continue;
      }
      throw failureOf(e);
    } catch (const core::FormatError& e) {
      throw misunderstanding(link_.pairing().name, e);
    } catch (const TransferStopped&) {
      throw;
    } catch (const peer::PinMismatch& e) {
      throw wrongComputer(link_.pairing().name, e);
    } catch (const std::runtime_error& e) {
      // What is left are the failures of the connection itself.
      reconnector_.pauseAfter(e.what(), "run the same send again to continue");
      checkStillWanted();
    }
  }
}

void TransferSender::announce() {
  const json::object reply = link_.call("PUT", "/v1/transfers/" + transferId_, manifestOf(*files_));
  succeeded();
  const json::array& statuses = field<json::array>(reply, "files");
  if (statuses.size() != files_->size()) throw std::runtime_error("the computer answered for other files");
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    // as_object would throw std::invalid_argument, which the handling in send does not expect.
    if (!statuses[i].is_object()) throw core::FormatError("a file status that is not an object");
    const json::object& status = statuses[i].as_object();
    if (saved_[i]) continue;
    setHeld(i, field<std::int64_t>(status, "received"));
    if (const json::value* done = status.if_contains("done"); done && done->is_bool() && done->as_bool()) {
      saved_[i] = 1;
      progress_.fileFinished();
    }
  }
}

void TransferSender::sendAll() {
  const std::vector<SourceFile>& files = *files_;
  for (std::size_t first = 0; first < files.size();) {
    std::size_t end = first;
    while (end < files.size() && files[end].stamp.size <= mediumFile) ++end;
    // A limited rate is kept by one sender alone.
    if (end - first >= 2 && !limiter_.limited()) {
      sendSideBySide(first, end);
      first = end;
      continue;
    }
    if (!settled(first)) {
      current_ = first;
      sendOrSkip(link_, buffer_, first);
    }
    ++first;
  }
}

void TransferSender::sendSideBySide(std::size_t first, std::size_t end) {
  std::atomic<std::size_t> next = first;
  std::mutex failing;
  std::exception_ptr failure;
  core::Semaphore opening(openingAtOnce);
  MediumBuffers mediumBuffers;
  const auto work = [&](ReceiverLink& link, std::vector<char>& buffer, bool opened) {
    std::size_t index = end;
    try {
      while ((index = next++) < end) {
        if (settled(index)) continue;
        const bool medium = (*files_)[index].stamp.size > smallFile;
        // A new connection holds a place among those opening until its first file is answered.
        if (!opened) opening.acquire();
        std::vector<char> borrowed = medium ? mediumBuffers.take() : std::vector<char>();
        std::exception_ptr error;
        try {
          sendOrSkip(link, medium ? borrowed : buffer, index);
        } catch (...) {
          error = std::current_exception();
        }
        if (medium) mediumBuffers.giveBack(std::move(borrowed));
        if (!opened) opening.release();
        if (error) std::rethrow_exception(error);
        opened = true;
      }
    } catch (...) {
      const std::lock_guard lock(failing);
      if (!failure) {
        failure = std::current_exception();
        current_ = index;
      }
      next = end;  // the other side stops after the file it is sending
    }
  };
  struct Side {
    ReceiverLink link;
    std::vector<char> buffer;
  };
  // Only as many as there are files; std::list keeps each side in place for its thread. Each
  // side's buffer holds the largest small file of the run in one chunk, and no more.
  std::int64_t largestSmall = 1;
  std::int64_t total = 0;
  for (std::size_t i = first; i < end; ++i) {
    const std::int64_t size = (*files_)[i].stamp.size;
    if (size <= smallFile) largestSmall = std::max(largestSmall, size);
    total += size;
  }
  const bool many = total <= smallOnAverage * static_cast<std::int64_t>(end - first);
  const std::size_t count = std::min<std::size_t>(many ? sideBySide : mediumAtOnce, end - first);
  const auto bufferSize = static_cast<std::size_t>(largestSmall);
  std::list<Side> sides;
  std::vector<std::thread> beside;
  for (std::size_t i = 1; i < count; ++i) {
    Side& side = sides.emplace_back(Side{ReceiverLink(link_.pairing(), link_.timeout()), std::vector<char>(bufferSize)});
    beside.emplace_back(work, std::ref(side.link), std::ref(side.buffer), false);
  }
  work(link_, buffer_, true);
  for (std::thread& thread : beside) thread.join();
  // Handled as if the files had gone one by one: the first failure decides.
  if (failure) std::rethrow_exception(failure);
}

void TransferSender::sendFile(ReceiverLink& link, std::vector<char>& buffer, std::size_t index) {
  const SourceFile& file = (*files_)[index];
  int damaged = 0;
  for (;;) {
    const bool streamedWhole = held_[index] == 0;
    try {
      if (streamedWhole && file.stamp.size > 0 && file.stamp.size <= static_cast<std::int64_t>(buffer.size())) {
        if (sendWhole(link, index, buffer)) return;
        continue;
      }
      FileSource source(file);
      core::DigestSink digest;
      core::Sha256 hasher(digest);
      source.hashPrefix(held_[index], hasher, buffer);
      if (held_[index] < file.stamp.size) {
        if (held_[index] > 0) {
          progress_.note("Resuming " + file.name + " from byte " + std::to_string(held_[index]) + " of " +
                         std::to_string(file.stamp.size));
        }
        setHeld(index, upload(link, index, source, hasher, buffer));
        // The computer stopped short (it saw another upload of this file, or it is shutting
        // down): carry on from what it holds.
        if (held_[index] != file.stamp.size) continue;
      }
      source.checkUnchanged();
      hasher.close();
      complete(link, index, digest.hex(), streamedWhole);
      return;
    } catch (const ServerError& e) {
      if (e.code == "checksum_mismatch" && ++damaged <= damagedResends) {
        progress_.note(file.name + " arrived damaged; sending it again");
        setHeld(index, 0);
      } else if (e.code == "incomplete" && e.received) {
        setHeld(index, *e.received);
      } else {
        throw;
      }
    }
  }
}

void TransferSender::sendOrSkip(ReceiverLink& link, std::vector<char>& buffer, std::size_t index) {
  try {
    sendFile(link, buffer, index);
  } catch (const SourceError& e) {
    // The others still go. A request may have been cut halfway: the connection carries no more.
    link.close();
    skipped_[index] = 1;
    progress_.warn("Skipped " + std::string(e.what()));
  }
}

bool TransferSender::sendWhole(ReceiverLink& link, std::size_t index, std::vector<char>& buffer) {
  const std::int64_t size = (*files_)[index].stamp.size;
  FileSource source((*files_)[index]);
  core::DigestSink digest;
  core::Sha256 hasher(digest);
  // One piece is read and hashed on the spot, into the buffer.
  const std::string_view bytes = ReadAhead(source, hasher, size, buffer).next();
  source.checkUnchanged();
  hasher.close();
  peer::Connection& connection = link.connection();
  const peer::Headers token = peer::bearer(link.pairing().token);
  connection.queueRequest("PUT", fileTarget(index) + "?offset=0", token, bytes);
  connection.queueRequest("POST", fileTarget(index) + "/complete", token, json::serialize(completion(digest.hex())));
  sent(index, size);
  try {
    setHeld(index, received(link.finish(), 0));
  } catch (const ServerError& e) {
    link.close();  // the completion's answer would be read as the next request's
    setHeld(index, heldAfter(e, size));
    return false;
  } catch (...) {
    link.close();
    throw;
  }
  if (held_[index] != size) {
    link.close();  // the completion's answer can only say the file is incomplete
    return false;
  }
  link.finish();
  saved(index);
  return true;
}

std::int64_t TransferSender::upload(ReceiverLink& link, std::size_t index, FileSource& source, core::Sha256& hasher,
                                    std::vector<char>& buffer) {
  const std::int64_t size = (*files_)[index].stamp.size;
  const std::int64_t offset = held_[index];
  try {
    peer::Connection& connection = link.connection();
    connection.beginRequest("PUT", fileTarget(index) + "?offset=" + std::to_string(offset),
                            peer::bearer(link.pairing().token), static_cast<std::uint64_t>(size - offset));
    ReadAhead reading(source, hasher, size - offset, buffer);
    for (std::string_view chunk = reading.next(); !chunk.empty(); chunk = reading.next()) {
      connection.writeBody(chunk);
      sent(index, static_cast<std::int64_t>(chunk.size()));
    }
    return received(link.finish(), offset);
  } catch (const ServerError& e) {
    return heldAfter(e, size);
  }
}

void TransferSender::sent(std::size_t index, std::int64_t bytes) {
  held_[index] += bytes;
  progress_.transferred(bytes);
  limiter_.consumed(bytes);
}

std::int64_t TransferSender::received(const json::object& answer, std::int64_t offset) {
  const std::int64_t held = field<std::int64_t>(answer, "received");
  // Only progress counts as success, so a computer that keeps taking nothing is given up on.
  if (held <= offset) throw std::runtime_error("the computer stopped taking data");
  succeeded();
  return held;
}

std::int64_t TransferSender::heldAfter(const ServerError& error, std::int64_t size) {
  if (error.code == "offset_mismatch" && error.received) return *error.received;
  if (error.code == "already_done") return size;
  throw error;
}

void TransferSender::complete(ReceiverLink& link, std::size_t index, const std::string& sha256, bool streamedWhole) {
  const std::int64_t size = (*files_)[index].stamp.size;
  const auto timeout = streamedWhole ? std::chrono::milliseconds(0)
                                     : std::chrono::milliseconds(30'000 + size / slowestRehashBytesPerSecond * 1000);
  link.call("POST", fileTarget(index) + "/complete", completion(sha256), timeout);
  saved(index);
}

void TransferSender::saved(std::size_t index) {
  succeeded();
  saved_[index] = 1;
  progress_.detail("Sent " + (*files_)[index].path);
  progress_.fileFinished();
}

void TransferSender::setHeld(std::size_t index, std::int64_t bytes) {
  progress_.adjust(bytes - held_[index]);
  held_[index] = bytes;
}

void TransferSender::succeeded() {
  const std::lock_guard lock(reconnecting_);
  reconnector_.succeeded();
}

void TransferSender::checkStillWanted() {
  if (!store_.load().findPending(transferId_)) {
    throw TransferStopped("Transfer " + transferId_ + " was cancelled with tolka-send cancel", true);
  }
}

TransferStopped TransferSender::failureOf(const ServerError& error) const {
  const std::string& name = link_.pairing().name;
  if (error.code == "cancelled") {
    return TransferStopped("Transfer " + transferId_ + " was cancelled on \"" + name + "\"", true);
  }
  return refusal(name, error, current_ ? (*files_)[*current_].path + ": " : "");
}

std::string TransferSender::fileTarget(std::size_t index) const {
  return "/v1/transfers/" + transferId_ + "/files/" + std::to_string(index + 1);
}

}  // namespace tolka::send
