// Moving checked files into the save folder. Every step that must reach the disk before the next
// one (the file's bytes, the record of the name it is moving to, the move itself) is flushed for
// all completions that arrived together at once, on the pool: a phone sending thousands of small
// files waits for one flush per group instead of four per file, and the engine thread waits for
// none.
#include "core/async/offload.h"
#include "core/crash_point.h"
#include "core/files.h"
#include "core/log.h"
#include "core/receiver.h"
#include "core/safe_names.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <map>

namespace tolka::core {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

// Files committed in one group; more would hold that many files open at once.
constexpr std::size_t largestGroup = 64;

// What a group does in one transfer's folder, as plain data for the pool.
struct FolderWork {
  fs::path folder;
  std::vector<fs::path> parts;
  std::string lines;  // of the completions log
  std::exception_ptr error;
};

}  // namespace

asio::awaitable<std::optional<fs::path>> TolkaReceiver::save(TransferPtr transfer, TransferFile& file, std::string key) {
  // Two completions of one file that both checked it before either was saved share one save.
  auto [it, added] = saves_.try_emplace(key);
  if (added) {
    it->second = std::make_shared<PendingSave>(PendingSave{std::move(transfer), &file, std::move(key)});
    queuedSaves_.push_back(it->second);
  }
  const std::shared_ptr<PendingSave> pending = it->second;
  if (!committerRunning_) {
    committerRunning_ = true;
    asio::co_spawn(executor_, commitSaves(), asio::detached);
  }
  while (!pending->done) {
    const std::shared_ptr<Signal> committed = groupCommitted_;
    co_await committed->wait();
  }
  if (pending->error) std::rethrow_exception(pending->error);
  if (!added) co_return std::nullopt;
  co_return pending->target;
}

bool TolkaReceiver::saving(const std::function<bool(const std::string&)>& test) const {
  return std::any_of(saves_.begin(), saves_.end(), [&test](const auto& save) { return test(save.first); });
}

asio::awaitable<void> TolkaReceiver::settleSaves(const std::function<bool(const std::string&)>& test) {
  while (saving(test)) {
    const std::shared_ptr<Signal> committed = groupCommitted_;
    co_await committed->wait();
  }
}

void TolkaReceiver::endSave(PendingSave& pending, std::exception_ptr error) {
  if (error) {
    pending.file->saving.reset();
  } else {
    pending.transfer->markSaved(*pending.file, std::move(*pending.file->saving));
  }
  pending.error = std::move(error);
  pending.done = true;
  promisedNames_.erase(pending.target);
  saves_.erase(pending.key);
}

asio::awaitable<void> TolkaReceiver::commitSaves() {
  // Completions arriving while a group is committed form the next one. The folders a group moved
  // files between are flushed along with the next group's files, in one go.
  std::vector<std::shared_ptr<PendingSave>> moved;
  while (!queuedSaves_.empty() || !moved.empty()) {
    const auto end = queuedSaves_.begin() + static_cast<std::ptrdiff_t>(std::min(largestGroup, queuedSaves_.size()));
    const std::vector<std::shared_ptr<PendingSave>> group(queuedSaves_.begin(), end);
    queuedSaves_.erase(queuedSaves_.begin(), end);
    std::vector<std::shared_ptr<PendingSave>> inFlight = moved;
    inFlight.insert(inFlight.end(), group.begin(), group.end());
    try {
      moved = co_await commit(std::move(moved), group);
    } catch (...) {
      moved.clear();
      for (const auto& pending : inFlight) {
        if (!pending->done) endSave(*pending, std::current_exception());
      }
    }
    std::exchange(groupCommitted_, std::make_shared<Signal>(executor_))->set();
  }
  committerRunning_ = false;
}

asio::awaitable<std::vector<std::shared_ptr<TolkaReceiver::PendingSave>>> TolkaReceiver::commit(
    std::vector<std::shared_ptr<PendingSave>> moved, const std::vector<std::shared_ptr<PendingSave>>& group) {
  // Names are chosen here, on the engine thread, so that no two files get the same one; a name
  // stays promised until its file has moved there.
  const fs::path saveDir = saveDir_;
  std::map<const Transfer*, FolderWork> recording;
  for (const auto& pending : group) {
    try {
      stillWanted(*pending->transfer);
      fs::create_directories(saveDir);
      const fs::path part = pending->transfer->partFile(*pending->file);
      std::error_code absent;
      if (!fs::exists(fs::symlink_status(part, absent))) PartFile{part, 0};  // an empty file never uploaded
      pending->target = freeUniqueName(saveDir, safeFileName(pending->file->entry.name), promisedNames_);
      promisedNames_.insert(pending->target);
      pending->file->saving = baseName(utf8Of(pending->target));
      FolderWork& work = recording[pending->transfer.get()];
      work.folder = pending->transfer->dir;
      work.parts.push_back(part);
      work.lines += Transfer::completionLine(pending->file->entry.id, Transfer::Step::saving, *pending->file->saving);
    } catch (...) {
      endSave(*pending, std::current_exception());
    }
  }
  std::map<const Transfer*, FolderWork> movedFrom;
  for (const auto& pending : moved) {
    FolderWork& from = movedFrom[pending->transfer.get()];
    from.folder = pending->transfer->dir;
    from.lines += Transfer::completionLine(pending->file->entry.id, Transfer::Step::saved, *pending->file->saving);
  }

  auto flushing = offload(pool_, [saveDir, recording = std::move(recording), movedFrom = std::move(movedFrom)]() mutable {
    // The bytes and the names they move to, before the moves: a crash after a move finds it
    // recorded. Flushed together, the parts and the log lines share one journal commit.
    for (auto& [transfer, work] : recording) {
      try {
        const fs::path log = Transfer::completionsPathIn(work.folder);
        const bool newLog = !fs::exists(log);
        Transfer::appendCompletions(work.folder, work.lines, false);
        work.parts.push_back(log);
        syncFiles(work.parts);
        if (newLog) syncFolder(work.folder);
        for (std::size_t i = 1; i < work.parts.size(); ++i) crashPoint("part-flushed");
        for (std::size_t i = 1; i < work.parts.size(); ++i) crashPoint("recorded");
      } catch (...) {
        work.error = std::current_exception();
      }
    }
    // The previous group's moves, both ends.
    if (!movedFrom.empty()) {
      try {
        syncFolder(saveDir);
        for (const auto& [transfer, from] : movedFrom) {
          syncFolder(from.folder);
          // Unflushed: lost in a crash, each is recovered from its "saving" line and the moved file.
          Transfer::appendCompletions(from.folder, from.lines, false);
        }
      } catch (const std::exception& e) {
        // The files are saved and their records name them as being saved, which reads back so.
        logger(LogArea::transfers).warn("Saved files but could not update their records: {}", e.what());
      }
    }
    return std::move(recording);
  });
  const std::map<const Transfer*, FolderWork> recorded = co_await std::move(flushing);
  for (const auto& pending : moved) endSave(*pending, nullptr);

  std::vector<std::shared_ptr<PendingSave>> movedNow;
  for (const auto& pending : group) {
    if (pending->done) continue;
    if (const std::exception_ptr& error = recorded.at(pending->transfer.get()).error) {
      endSave(*pending, error);
      continue;
    }
    try {
      renameNoReplace(pending->transfer->partFile(*pending->file), pending->target);
    } catch (const fs::filesystem_error& e) {
      if (e.code() != std::errc::file_exists) {
        endSave(*pending, std::current_exception());
        continue;
      }
      // Taken by another program since it was chosen: the next group picks another name.
      pending->file->saving.reset();
      promisedNames_.erase(pending->target);
      queuedSaves_.push_back(pending);
      continue;
    }
    crashPoint("renamed");
    promisedNames_.erase(pending->target);
    movedNow.push_back(pending);
  }
  co_return movedNow;
}

}  // namespace tolka::core
