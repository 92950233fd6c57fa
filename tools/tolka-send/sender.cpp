#include "tools/tolka-send/sender.h"

#include "core/async/semaphore.h"
#include "core/protocol.h"
#include "core/spare_buffers.h"
#include "tools/tolka-send/file_hash.h"
#include "tools/tolka-send/read_ahead.h"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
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
// Runs of files this small on average go over as many connections as the computer takes from a
// phone at once: for them the round trips and the computer's flushes, not the bytes, take the
// time, and the more completions wait at a time, the fewer flushes each costs.
constexpr std::int64_t smallOnAverage = 256 * 1024;
// Runs of larger files start over one wave of connections and double them while that raises
// the rate by a tenth or more (the last, smaller step to the cap by its share of a tenth), and
// go back to the count before when the rate fell: a link that loses packets carries more over
// more connections (50 files of 1 MiB over 20 ms, 10 MB/s and 0.5 % loss with CUBIC: 4.3 MB/s
// over four, 7.8 over 28), while on a fast clean link, or where
// the computer sets the pace, more only crowd it (on loopback 400 files of 500 KiB took a
// quarter less time over four connections than over thirty-two). Each rate is taken over a
// window of at least this long and this many bytes, once every connection has had an answer,
// from the bytes the computer's system acknowledged (those written include what waits to go).
constexpr auto rateWindow = std::chrono::milliseconds(150);
constexpr std::uint64_t rateWindowBytes = 1024 * 1024;
constexpr double worthGrowing = 1.1;
// The computer refuses a phone's 33rd connection; a few stay free for anything else it does.
constexpr std::size_t mostSideBySide = 28;
// Files over smallFile streamed at once in a run (see MediumBuffers).
constexpr std::size_t mediumAtOnce = 4;
// The computer takes only 16 connections from one address that have not shown the token yet,
// so new connections open this many at a time, each until its first answer.
constexpr std::size_t openingAtOnce = 12;
// A new connection whose first file is larger sends first this much of it alone: its answer
// comes a round trip later, not once the whole file is through, and frees the place at once.
// Waiting for whole files of 1 MiB over 20 ms, 10 MB/s and 0.5 % loss with CUBIC, the run took
// over a second to open twelve more connections, and three to reach twenty-eight.
constexpr std::size_t openingPiece = 16 * 1024;
// Files sent whole that one connection keeps on their way: while the answers of one come back,
// the next travel, so each round trip carries several files. 2,000 files of 4 KiB over a link
// of 6 ms and 40 MB/s went at 2,570 files/s with one, 3,400 with two, 4,640 with four and 4,500
// with eight; over 20 ms, 10 MB/s and 0.5 % loss at 865, 1,190, 1,435 and 1,470, eight
// queueing more in the link (ping 43 ms against 37).
constexpr std::size_t inFlightPerConnection = 4;
// Nor more bytes than this: larger files wait in the run for a connection of their own, so that
// the run has files left to grow with and ends with no connection far behind the others (50
// files of 1 MiB over 20 ms, 10 MB/s and 0.5 % loss with CUBIC took all 50 on the first twelve
// connections at four each, which never grew, and the last files trailed a second on a few).
constexpr std::int64_t inFlightBytesPerConnection = largestChunk;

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

// Holds a place among the connections opening.
class Opening {
 public:
  explicit Opening(core::Semaphore& places) : places_(places) { places_.acquire(); }
  ~Opening() { places_.release(); }
  Opening(const Opening&) = delete;
  Opening& operator=(const Opening&) = delete;

 private:
  core::Semaphore& places_;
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
      buffer_(limiter_.chunkSize(largestChunk)) {
  link_.countDeliveredIn(delivered_);
}

std::size_t TransferSender::send(const std::string& transferId, const std::vector<SourceFile>& files) {
  transferId_ = transferId;
  files_ = &files;
  held_.assign(files.size(), 0);
  saved_.assign(files.size(), 0);
  skipped_.assign(files.size(), 0);
  opened_.assign(files.size(), 0);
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

struct TransferSender::SideBySide {
  using Clock = std::chrono::steady_clock;
  struct Side {
    ReceiverLink link;
    std::vector<char> buffer;
  };

  SideBySide(std::size_t first, std::size_t end, std::size_t bufferSize)
      : next(first), end(end), bufferSize(bufferSize) {}

  std::atomic<std::size_t> next;
  const std::size_t end;
  // Each side's buffer holds the largest small file of the run in one chunk, and no more.
  const std::size_t bufferSize;
  core::Semaphore opening{openingAtOnce};
  MediumBuffers mediumBuffers;
  std::mutex failing;
  std::exception_ptr failure;

  // The connections beside the first, added as the run grows; std::list keeps each side in
  // place for its thread.
  std::mutex growing;
  std::list<Side> sides;
  std::vector<std::thread> threads;
  std::atomic<std::size_t> wanted = 1;  // connections that take files: the first ones
  bool settled = false;                 // grows no more
  std::atomic<std::size_t> open = 1;    // connections that had an answer: the first is open
  bool measuring = false;               // a rate is taken only while all connections are open
  Clock::time_point windowStart;
  std::uint64_t windowMark = 0;
  double lastRate = 0;  // bytes per second before the last growth, and over how many connections
  std::size_t lastCount = 0;
};

void TransferSender::sendSideBySide(std::size_t first, std::size_t end) {
  std::int64_t largestSmall = 1;
  std::int64_t total = 0;
  for (std::size_t i = first; i < end; ++i) {
    const std::int64_t size = (*files_)[i].stamp.size;
    if (size <= smallFile) largestSmall = std::max(largestSmall, size);
    total += size;
  }
  SideBySide run(first, end, static_cast<std::size_t>(largestSmall));
  // Small files take a wave of connections at once: their round trips, not their bytes, set
  // the pace.
  const bool many = total <= smallOnAverage * static_cast<std::int64_t>(end - first);
  {
    const std::lock_guard lock(run.growing);
    addSides(run, std::min(many ? mostSideBySide : openingAtOnce, end - first));
  }
  sendOver(link_, buffer_, run, 0);
  {
    const std::lock_guard lock(run.growing);
    run.settled = true;
  }
  for (std::thread& thread : run.threads) thread.join();
  // Handled as if the files had gone one by one: the first failure decides.
  if (run.failure) std::rethrow_exception(run.failure);
}

void TransferSender::addSides(SideBySide& run, std::size_t count) {
  // Before the threads start: a connection beyond the wanted ones takes nothing and ends.
  run.wanted = std::max<std::size_t>(count, 1);
  for (std::size_t ordinal = run.sides.size() + 1; ordinal < count; ++ordinal) {
    SideBySide::Side& side = run.sides.emplace_back(
        SideBySide::Side{ReceiverLink(link_.pairing(), link_.timeout()), std::vector<char>(run.bufferSize)});
    // Rates are taken as bytes go, not only at answers, which whole files of 1 MiB make rare.
    side.link.countDeliveredIn(delivered_, [this, &run] { grow(run); });
    run.threads.emplace_back([this, &side, &run, ordinal] { sendOver(side.link, side.buffer, run, ordinal); });
  }
}

void TransferSender::grow(SideBySide& run) {
  const std::unique_lock lock(run.growing, std::try_to_lock);
  if (!lock.owns_lock() || run.settled) return;
  const SideBySide::Clock::time_point now = SideBySide::Clock::now();
  const std::uint64_t delivered = delivered_;
  // Connections added a moment ago would make the rate seem no higher than before.
  if (run.open < run.sides.size() + 1) return;
  if (!run.measuring) {
    run.measuring = true;
    run.windowStart = now;
    run.windowMark = delivered;
    return;
  }
  if (now - run.windowStart < rateWindow || delivered - run.windowMark < rateWindowBytes) return;
  const double rate = static_cast<double>(delivered - run.windowMark) /
                      std::chrono::duration<double>(now - run.windowStart).count();
  run.windowStart = now;
  run.windowMark = delivered;
  const std::size_t count = run.sides.size() + 1;
  const double grown = run.lastCount == 0 ? 0 : static_cast<double>(count) / static_cast<double>(run.lastCount) - 1;
  if (run.lastCount > 0 && rate < run.lastRate * (1 + (worthGrowing - 1) * grown)) {
    run.settled = true;
    // Fewer did as well: the connections added last finish the files they have and stop.
    if (rate < run.lastRate) run.wanted = run.lastCount;
    return;
  }
  const std::size_t more = std::min({2 * count, mostSideBySide, count + left(run)});
  if (more <= count) {
    run.settled = true;
    return;
  }
  run.lastRate = rate;
  run.lastCount = count;
  run.measuring = false;
  addSides(run, more);
}

void TransferSender::sendOver(ReceiverLink& link, std::vector<char>& buffer, SideBySide& run, std::size_t ordinal) {
  // A new connection holds a place among those opening from its first request to its first
  // answer: until the computer has seen its token it counts against the phone's address.
  std::optional<Opening> opening;
  bool answered = ordinal == 0;  // the first connection is open already
  const auto gotAnswer = [&] {
    opening.reset();
    if (!answered) ++run.open;
    answered = true;
    grow(run);
  };
  std::deque<std::size_t> flying;
  const auto flyingBytes = [&] {
    std::int64_t bytes = 0;
    for (const std::size_t file : flying) bytes += (*files_)[file].stamp.size;
    return bytes;
  };
  // Queued behind a file the computer refused: it never saw them.
  std::deque<std::size_t> unseen;
  std::size_t index = run.end;
  const auto answerOldest = [&] {
    index = flying.front();
    flying.pop_front();
    int damaged = 0;
    bool done = false;
    try {
      done = answerWhole(link, index);
    } catch (const ServerError& e) {
      if (!recoverable(e, index, damaged)) throw;
    }
    if (!done) {
      for (auto behind = flying.rbegin(); behind != flying.rend(); ++behind) {
        setHeld(*behind, 0);
        unseen.push_front(*behind);
      }
      flying.clear();
      sendOrSkip(link, buffer, index, damaged);
    }
    gotAnswer();
  };
  try {
    for (;;) {
      while (flying.size() < inFlightPerConnection && flyingBytes() < inFlightBytesPerConnection) {
        std::optional<std::size_t> taken;
        if (!unseen.empty()) {
          taken = unseen.front();
          unseen.pop_front();
        } else {
          taken = take(run, ordinal);
        }
        if (!taken) break;
        if (!answered && !opening) opening.emplace(run.opening);
        index = *taken;
        if (!answered && flying.empty() && fitsWhole(index, buffer) &&
            (*files_)[index].stamp.size > static_cast<std::int64_t>(openingPiece)) {
          try {
            sendOpeningPiece(link, index, buffer);
          } catch (const SourceError& e) {
            skip(index, e);
            continue;
          }
          gotAnswer();
        }
        if (fitsWhole(index, buffer)) {
          try {
            queueWhole(link, index, buffer);
          } catch (const SourceError& e) {
            skip(index, e);  // read before anything of it was queued: the connection goes on
            continue;
          }
          flying.push_back(index);
          continue;
        }
        // A larger or resumed file goes alone, once the answers of those before it are in.
        while (!flying.empty()) answerOldest();
        index = *taken;
        sendAlone(link, buffer, run, index);
        gotAnswer();
      }
      if (flying.empty()) return;
      answerOldest();
    }
  } catch (...) {
    const std::lock_guard lock(run.failing);
    if (!run.failure) {
      run.failure = std::current_exception();
      current_ = index;
    }
    run.next = run.end;  // the other connections stop after the files they have on their way
  }
}

std::size_t TransferSender::left(const SideBySide& run) { return run.end - std::min(run.end, run.next.load()); }

std::optional<std::size_t> TransferSender::take(SideBySide& run, std::size_t ordinal) {
  if (ordinal >= run.wanted) return std::nullopt;
  for (std::size_t index; (index = run.next++) < run.end;) {
    if (!settled(index)) return index;
  }
  return std::nullopt;
}

void TransferSender::sendAlone(ReceiverLink& link, std::vector<char>& buffer, SideBySide& run, std::size_t index) {
  if ((*files_)[index].stamp.size <= smallFile) {
    sendOrSkip(link, buffer, index);
    return;
  }
  std::vector<char> borrowed = run.mediumBuffers.take();
  std::exception_ptr error;
  try {
    sendOrSkip(link, borrowed, index);
  } catch (...) {
    error = std::current_exception();
  }
  run.mediumBuffers.giveBack(std::move(borrowed));
  if (error) std::rethrow_exception(error);
}

void TransferSender::sendFile(ReceiverLink& link, std::vector<char>& buffer, std::size_t index, int damaged) {
  const SourceFile& file = (*files_)[index];
  for (;;) {
    const bool streamedWhole = held_[index] == 0;
    try {
      if (fitsWhole(index, buffer)) {
        queueWhole(link, index, buffer);
        if (answerWhole(link, index)) return;
        continue;
      }
      FileSource source(file);
      core::DigestSink digest;
      core::Sha256 hasher(digest);
      std::optional<FileHash> whole;
      if (!streamedWhole) whole.emplace(file);
      source.skip(held_[index]);
      if (held_[index] < file.stamp.size) {
        if (held_[index] > 0 && !opened_[index]) {
          progress_.note("Resuming " + file.name + " from byte " + std::to_string(held_[index]) + " of " +
                         std::to_string(file.stamp.size));
        }
        setHeld(index, upload(link, index, source, whole ? nullptr : &hasher, buffer));
        // The computer stopped short (it saw another upload of this file, or it is shutting
        // down): carry on from what it holds.
        if (held_[index] != file.stamp.size) continue;
      }
      source.checkUnchanged();
      hasher.close();
      complete(link, index, whole ? whole->hex() : digest.hex(), streamedWhole);
      return;
    } catch (const ServerError& e) {
      if (!recoverable(e, index, damaged)) throw;
    }
  }
}

void TransferSender::sendOrSkip(ReceiverLink& link, std::vector<char>& buffer, std::size_t index, int damaged) {
  try {
    sendFile(link, buffer, index, damaged);
  } catch (const SourceError& e) {
    // A request may have been cut halfway: the connection carries no more.
    link.close();
    skip(index, e);
  }
}

void TransferSender::skip(std::size_t index, const SourceError& error) {
  skipped_[index] = 1;  // the others still go
  progress_.warn("Skipped " + std::string(error.what()));
}

bool TransferSender::recoverable(const ServerError& error, std::size_t index, int& damaged) {
  if (error.code == "checksum_mismatch" && ++damaged <= damagedResends) {
    progress_.note((*files_)[index].name + " arrived damaged; sending it again");
    setHeld(index, 0);
    return true;
  }
  if (error.code == "incomplete" && error.received) {
    setHeld(index, *error.received);
    return true;
  }
  return false;
}

void TransferSender::sendOpeningPiece(ReceiverLink& link, std::size_t index, std::vector<char>& buffer) {
  FileSource source((*files_)[index]);
  const std::size_t bytes = source.read(buffer.data(), openingPiece);
  source.checkUnchanged();
  link.connection().queueRequest("PUT", fileTarget(index) + "?offset=0", peer::bearer(link.pairing().token),
                                 std::string_view(buffer.data(), bytes));
  sent(index, static_cast<std::int64_t>(bytes));
  opened_[index] = 1;
  try {
    setHeld(index, received(link.finish(), 0));
  } catch (const ServerError& e) {
    setHeld(index, heldAfter(e, (*files_)[index].stamp.size));
  }
}

bool TransferSender::fitsWhole(std::size_t index, const std::vector<char>& buffer) const {
  const std::int64_t size = (*files_)[index].stamp.size;
  return held_[index] == 0 && size > 0 && size <= static_cast<std::int64_t>(buffer.size());
}

void TransferSender::queueWhole(ReceiverLink& link, std::size_t index, std::vector<char>& buffer) {
  const std::int64_t size = (*files_)[index].stamp.size;
  FileSource source((*files_)[index]);
  core::DigestSink digest;
  core::Sha256 hasher(digest);
  // One piece is read and hashed on the spot, into the buffer.
  const std::string_view bytes = ReadAhead(source, &hasher, size, buffer).next();
  source.checkUnchanged();
  hasher.close();
  peer::Connection& connection = link.connection();
  const peer::Headers token = peer::bearer(link.pairing().token);
  connection.queueRequest("PUT", fileTarget(index) + "?offset=0", token, bytes);
  connection.queueRequest("POST", fileTarget(index) + "/complete", token, json::serialize(completion(digest.hex())));
  sent(index, size);
}

bool TransferSender::answerWhole(ReceiverLink& link, std::size_t index) {
  const std::int64_t size = (*files_)[index].stamp.size;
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

std::int64_t TransferSender::upload(ReceiverLink& link, std::size_t index, FileSource& source, core::Sha256* hasher,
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
