/*
 * Downloads the files a paired computer offers, in rounds: run polls for offers, deletes what is
 * kept of offers that are gone, and fetches the files still wanted one by one. What a file has
 * reached is kept on disk as a ".part" file and a ".saved" note, so a later round or run goes on
 * from there. A failed connection leads to a pause and a new poll, while refusals, answers that
 * make no sense and disk errors end the run. A file whose source changed is only skipped, which
 * makes the result partial.
 */
#include "tools/tolka-send/fetcher.h"

#include "core/files.h"
#include "core/format.h"
#include "core/log.h"
#include "core/protocol.h"
#include "core/safe_names.h"

#include <algorithm>
#include <ostream>
#include <thread>

namespace tolka::send {

namespace fs = std::filesystem;

namespace {

// The computer holds an outbox request this long when nothing waits.
constexpr int longestWait = 30;
// It answers at once while it offers something, even files this run gave up on; this keeps
// --follow from asking without pause.
constexpr auto idlePoll = std::chrono::seconds(5);

std::string keyOf(const Offer& offer, const OfferedFile& file) { return offer.id + "/" + file.id; }

// What cannot be removed stays for the next run to try again.
void removeAll(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) core::logAbsorbed(core::LogArea::transfers, "removing " + core::utf8Of(path), error);
}

}  // namespace

// buffer_ takes its size from limiter_, so limiter_ must stay declared before it in the class.
OutboxFetcher::OutboxFetcher(ReceiverLink& link, const ConfigStore& store, Progress& progress, std::ostream& saved,
                             const ReceiveOptions& options)
    : link_(link),
      progress_(progress),
      saved_(saved),
      options_(options),
      reconnector_(link, store, progress, options.transfer.retryFor),
      limiter_(options.transfer.rateLimit),
      buffer_(limiter_.chunkSize(largestChunk)) {}

int OutboxFetcher::run() {
  bool offeredAny = false;
  int wait = longestWait;
  for (;;) {
    try {
      const std::vector<Offer> offers = poll(wait);
      forgetStale(offers);
      const std::vector<Offer> todo = wanted(offers);
      if (!todo.empty()) {
        std::int64_t bytes = 0;
        std::size_t files = 0;
        for (const Offer& offer : todo) {
          files += offer.files.size();
          bytes += totalBytes(offer.files);
        }
        progress_.start(bytes, files);
        // Outlives the round: if the connection fails after the last file was confirmed, the next
        // poll finds nothing to do, and "Nothing is waiting" would be misleading.
        offeredAny = true;
        for (const Offer& offer : todo) fetch(offer);
        progress_.finish();
        removeEmptyStateFolders();
        progress_.note("Received " + std::to_string(progress_.filesFinished()) + " of " + countOfFiles(files) + " (" +
                       core::formatBytes(bytes) + ") from \"" + link_.pairing().name + "\" into " +
                       options_.dir.string() + " in " + formatDuration(progress_.elapsed()) + " · " +
                       formatRate(progress_.rate()));
      } else if (!options_.follow && !offeredAny) {
        progress_.note("Nothing is waiting on \"" + link_.pairing().name + "\"");
      }
      // With --follow the loop goes on, and only an exception ends it.
      if (!options_.follow) return static_cast<int>(failed_ ? ExitCode::partial : ExitCode::success);
      if (todo.empty() && !offers.empty()) std::this_thread::sleep_for(idlePoll);
      wait = longestWait;
    } catch (const ServerError& e) {
      progress_.finish();
      throw refusal(link_.pairing().name, e);
    } catch (const core::FormatError& e) {
      progress_.finish();
      throw misunderstanding(link_.pairing().name, e);
    } catch (const fs::filesystem_error&) {
      // A filesystem_error is a std::runtime_error too; without this handler the last one would
      // take a full disk for a lost connection and try again.
      throw;
    } catch (const TransferStopped&) {
      throw;
    } catch (const peer::PinMismatch& e) {
      progress_.finish();
      throw wrongComputer(link_.pairing().name, e);
    } catch (const std::runtime_error& e) {
      // What is left are the failures of the connection itself; the next round resumes.
      reconnector_.pauseAfter(e.what(), "run receive again to continue");
      // The next poll asks for an answer at once, so that an interrupted download does not sit out
      // the long wait.
      wait = 0;
    }
  }
}

std::vector<Offer> OutboxFetcher::poll(int waitSeconds) {
  // The limit has to exceed the time the computer may hold the request: 30 seconds of waiting give
  // 45, none gives 15.
  const auto timeout = std::chrono::seconds(waitSeconds + 15);
  const auto reply = link_.call("GET", "/v1/outbox?wait=" + std::to_string(waitSeconds), std::nullopt,
                                std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
  reconnector_.succeeded();
  return parseOffers(reply);
}

std::vector<Offer> OutboxFetcher::wanted(const std::vector<Offer>& offers) const {
  std::vector<Offer> result;
  for (const Offer& offer : offers) {
    Offer todo{offer.id, {}};
    for (const OfferedFile& file : offer.files) {
      if (!file.done && !givenUp_.contains(keyOf(offer, file))) todo.files.push_back(file);
    }
    // Offers with nothing left to fetch are dropped, so run can take an empty result to mean no
    // work.
    if (!todo.files.empty()) result.push_back(std::move(todo));
  }
  return result;
}

void OutboxFetcher::forgetStale(const std::vector<Offer>& offers) {
  std::error_code ec;
  // Without a state folder the error code is set and the loop has no entries.
  for (const auto& entry : fs::directory_iterator(stateDir(), ec)) {
    const std::string id = entry.path().filename().string();
    // Compared with all offers, not only the wanted ones: an offer whose files are confirmed or
    // given up keeps its folder while it is still listed.
    if (std::any_of(offers.begin(), offers.end(), [&](const Offer& o) { return o.id == id; })) continue;
    progress_.note("Transfer " + id + " is no longer offered by \"" + link_.pairing().name +
                   "\" (withdrawn there, or declined); its unfinished files are deleted");
    removeAll(entry.path());
  }
  removeEmptyStateFolders();
}

void OutboxFetcher::removeEmptyStateFolders() {
  // Removing a folder that still holds something fails harmlessly.
  std::error_code ignored;
  // The inner folder goes first, since the parent can only be removed once empty. It stays while
  // another computer's unfinished files are in it.
  fs::remove(stateDir(), ignored);
  fs::remove(stateDir().parent_path(), ignored);
}

void OutboxFetcher::fetch(const Offer& offer) {
  progress_.note("Receiving transfer " + offer.id + " from \"" + link_.pairing().name + "\": " +
                 filesAndSize(offer.files.size(), totalBytes(offer.files)));
  for (const OfferedFile& file : offer.files) {
    try {
      fetchFile(offer, file);
    } catch (const ServerError& e) {
      // These two codes concern the whole transfer, so its remaining files are not asked for; run
      // goes on with the next offer.
      if (e.code == "cancelled" || e.code == "not_found") {
        progress_.note("Transfer " + offer.id + (e.code == "cancelled" ? " was cancelled on \"" + link_.pairing().name + "\""
                                                                       : " is no longer offered"));
        removeAll(transferDir(offer));
        return;
      }
      // Other refusals go up to run, which ends with them.
      if (e.code != "source_changed") throw;
      // The computer will never send this file as it was offered; the others may still come.
      progress_.warn(e.what());
      removeAll(partPath(offer, file));
      givenUp_.insert(keyOf(offer, file));
      failed_ = true;
    }
  }
  // Getting here with no file given up means that fetchFile confirmed each one, so the notes are
  // no longer needed. Otherwise the folder stays until forgetStale finds the offer gone.
  if (std::none_of(offer.files.begin(), offer.files.end(),
                   [&](const OfferedFile& f) { return givenUp_.contains(keyOf(offer, f)); })) {
    removeAll(transferDir(offer));
  }
}

void OutboxFetcher::fetchFile(const Offer& offer, const OfferedFile& file) {
  const fs::path dir = transferDir(offer);
  const fs::path part = partPath(offer, file);
  const fs::path chosen = dir / (file.id + ".saved");
  fs::path target;
  // Without a note the file still has to be downloaded and named. With a note and a part file only
  // the move and the confirmation are left; with a note alone, only the confirmation.
  if (!fs::exists(chosen)) {
    fs::create_directories(dir);
    download(offer, file, part);
    // Named before it is moved, so that a crash between the two finds the name again.
    target = core::reserveUniqueFile(options_.dir, core::safeFileName(file.name));
    // The bare name is enough, because the state folder lies inside the target folder.
    core::writeFileAtomic(chosen, target.filename().string());
  } else {
    // The bytes are already here, so they are counted without passing as transferred now.
    progress_.adjust(file.size);
    target = options_.dir / core::readFile(chosen);
  }
  if (fs::exists(part)) fs::rename(part, target);
  // Sent only once the file is in place. If it fails, the note remains and the next round repeats
  // just this step; the path is printed after it succeeds.
  link_.call("POST", fileTarget(offer, file) + "/done");
  reconnector_.succeeded();
  progress_.print(saved_, target.string());
  progress_.fileFinished();
}

void OutboxFetcher::download(const Offer& offer, const OfferedFile& file, const fs::path& part) {
  std::error_code ec;
  const auto size = fs::file_size(part, ec);
  // An offered file of 0 bytes shows why -1 differs from 0: with -1 the loop below runs once and
  // makes the part file, with 0 it is skipped as complete.
  std::int64_t held = ec ? -1 : static_cast<std::int64_t>(size);  // -1: nothing yet, not even an empty file
  if (held > file.size) held = 0;  // not this file's bytes
  std::int64_t counted = std::max<std::int64_t>(held, 0);
  progress_.adjust(counted);
  while (held < file.size) {
    if (held > 0) {
      progress_.note("Resuming " + file.name + " from byte " + std::to_string(held) + " of " +
                     std::to_string(file.size));
    }
    peer::Headers range;
    if (held > 0) range.emplace_back("Range", "bytes=" + std::to_string(held) + "-");
    const peer::Response head = link_.get(fileTarget(offer, file), range);
    reconnector_.succeeded();
    // Only a 206 continues at the byte asked for. After a 200 with 1000 bytes held, held becomes 0
    // and the next line takes those 1000 off the progress.
    if (head.status != 206 || held < 0) held = 0;  // the whole file comes
    progress_.adjust(held - counted);
    counted = held;
    core::PartFile out(part, held);
    // Tells a body that brought something from one that brought nothing. After some bytes the loop
    // asks again from the new position; after none it throws, so that run pauses first.
    const std::int64_t start = held;
    for (std::size_t n; (n = readChunk()) > 0;) {
      // Checked before writing, so the part file never grows past the offered size.
      if (held + static_cast<std::int64_t>(n) > file.size) {
        throw TransferStopped("\"" + link_.pairing().name + "\" sent more of " + file.name + " than its size", false);
      }
      out.write(buffer_.data(), n);
      held += static_cast<std::int64_t>(n);
      counted += static_cast<std::int64_t>(n);
      progress_.transferred(static_cast<std::int64_t>(n));
      limiter_.consumed(static_cast<std::int64_t>(n));
    }
    // Cut short: cancelled on the computer (the next request says so) or the connection failed.
    if (held < file.size && held == start) throw std::runtime_error("the download of " + file.name + " stopped");
  }
}

std::size_t OutboxFetcher::readChunk() {
  // The connection hands the body over in small pieces; disk writes go in whole chunks.
  std::size_t filled = 0;
  // n starts at 1 only to enter the loop. Pieces of 40, 40 and 20 bytes fill a buffer of 100; a
  // read of 0 means the body has ended.
  for (std::size_t n = 1; n > 0 && filled < buffer_.size(); filled += n) {
    n = link_.connection().readBodySome(buffer_.data() + filled, buffer_.size() - filled);
  }
  return filled;
}

fs::path OutboxFetcher::stateDir() const { return options_.dir / ".tolka-receive" / link_.pairing().receiverId; }

std::string OutboxFetcher::fileTarget(const Offer& offer, const OfferedFile& file) const {
  return "/v1/outbox/" + offer.id + "/files/" + file.id;
}

}  // namespace tolka::send
