#include "core/receiver/save_committer.h"

#include "core/async/offload.h"
#include "core/crash_point.h"
#include "core/files.h"
#include "core/log.h"
#include "core/safe_names.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace tolka::core {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

// Files committed in one group; more would hold that many files open at once.
constexpr std::size_t largestGroup = 64;

// One file's move, as plain data for the pool.
struct Move {
  std::size_t pending;  // its place in the group
  std::string fileId;
  fs::path part;
  bool empty;          // a file of no bytes, whose part file is made here if it was never uploaded
  std::string wanted;  // the name the phone gave, made safe
  fs::path target{};   // the free name chosen for it
  bool moved = false;  // false without error: the name was taken meanwhile
  std::exception_ptr error{};
};

// What a group does in one transfer's folder.
struct FolderWork {
  fs::path folder;
  std::vector<Move> moves;
  std::exception_ptr error;
};

// Readies every move: makes the part file of an empty file never uploaded, picks a free name and
// returns the "saving" lines. Only the one group being committed picks names, so those picked in
// it are all that may not be on disk yet.
std::string prepareMoves(const fs::path& saveDir, FolderWork& work, std::set<fs::path>& picked) {
  std::string lines;
  for (Move& move : work.moves) {
    try {
      std::error_code absent;
      if (move.empty && !fs::exists(fs::symlink_status(move.part, absent))) PartFile{move.part, 0};
      move.target = freeUniqueName(saveDir, move.wanted, picked);
      picked.insert(move.target);
      lines += Transfer::completionLine(move.fileId, Transfer::Step::saving, baseName(utf8Of(move.target)));
    } catch (...) {
      move.error = std::current_exception();
    }
  }
  return lines;
}

}  // namespace

SaveCommitter::SaveCommitter(asio::any_io_executor executor, asio::thread_pool& pool, const fs::path& saveDir,
                             StillWanted stillWanted)
    : executor_(std::move(executor)), pool_(pool), saveDir_(saveDir), stillWanted_(std::move(stillWanted)) {}

asio::awaitable<SaveCommitter::Saved> SaveCommitter::save(TransferPtr transfer, TransferFile& file, std::string key) {
  const auto pending = std::make_shared<PendingSave>(PendingSave{std::move(transfer), &file, key, {}, Signal(executor_)});
  saves_.emplace(std::move(key), pending);
  queuedSaves_.push_back(pending);
  if (!committerRunning_) {
    committerRunning_ = true;
    asio::co_spawn(executor_, commitSaves(), asio::detached);
  }
  co_await pending->done.wait();
  if (pending->error) std::rethrow_exception(pending->error);
  co_return Saved{pending->target, pending->lastOfTransfer};
}

std::shared_ptr<SaveCommitter::PendingSave> SaveCommitter::saveOf(const KeyTest& test) const {
  const auto found = std::find_if(saves_.begin(), saves_.end(), [&test](const auto& save) { return test(save.first); });
  return found == saves_.end() ? nullptr : found->second;
}

asio::awaitable<void> SaveCommitter::settle(const KeyTest& test) {
  while (const std::shared_ptr<PendingSave> pending = saveOf(test)) co_await pending->done.wait();
}

void SaveCommitter::endSave(PendingSave& pending, std::exception_ptr error) {
  if (!error) {
    pending.transfer->markSaved(*pending.file, baseName(utf8Of(pending.target)));
    // Completions saved in one group all see the transfer finished afterwards.
    pending.lastOfTransfer = pending.transfer->finished();
  }
  pending.error = std::move(error);
  pending.done.set();
  saves_.erase(pending.key);
}

asio::awaitable<void> SaveCommitter::commitSaves() {
  // Completions arriving while a group is committed form the next one.
  while (!queuedSaves_.empty()) {
    // Lets the completions whose requests are already read join before the group closes.
    co_await asio::post(executor_, asio::use_awaitable);
    const auto end = queuedSaves_.begin() + static_cast<std::ptrdiff_t>(std::min(largestGroup, queuedSaves_.size()));
    const std::vector<std::shared_ptr<PendingSave>> group(queuedSaves_.begin(), end);
    queuedSaves_.erase(queuedSaves_.begin(), end);
    try {
      co_await commit(group);
    } catch (...) {
      for (const auto& pending : group) {
        if (!pending->done.isSet()) endSave(*pending, std::current_exception());
      }
    }
  }
  committerRunning_ = false;
}

asio::awaitable<void> SaveCommitter::commit(const std::vector<std::shared_ptr<PendingSave>>& group) {
  const fs::path saveDir = saveDir_;
  std::map<const Transfer*, FolderWork> folders;
  for (std::size_t i = 0; i < group.size(); ++i) {
    PendingSave& pending = *group[i];
    try {
      stillWanted_(*pending.transfer);
      FolderWork& work = folders[pending.transfer.get()];
      work.folder = pending.transfer->dir;
      work.moves.push_back({i, pending.file->entry.id, pending.transfer->partFile(*pending.file),
                            pending.file->entry.size == 0, safeFileName(pending.file->entry.name)});
    } catch (...) {
      endSave(pending, std::current_exception());
    }
  }

  // Everything that touches the folders runs on the pool: a look-up in a folder being flushed
  // or renamed into waits for the disk. The order makes every point of failure safe: the bytes
  // and the name they move to are on disk before the move (a crash after it is recognised when
  // the record is read back), the move never replaces anything, and a failure before it keeps
  // the part file for a retry.
  auto moving = offload(pool_, [saveDir, folders = std::move(folders)]() mutable {
    fs::create_directories(saveDir);
    std::set<fs::path> picked;
    bool anyMoved = false;
    for (auto& [transfer, work] : folders) {
      try {
        const std::string lines = prepareMoves(saveDir, work, picked);
        std::vector<fs::path> parts;
        for (const Move& move : work.moves) {
          if (!move.error) parts.push_back(move.part);
        }
        if (parts.empty()) continue;
        Transfer::recordCompletions(work.folder, lines, parts);
      } catch (...) {
        work.error = std::current_exception();
        continue;
      }
      for (Move& move : work.moves) {
        if (move.error) continue;
        crashPoint("part-flushed");
        crashPoint("recorded");
        try {
          renameNoReplace(move.part, move.target);
          move.moved = true;
          anyMoved = true;
          crashPoint("renamed");
        } catch (const fs::filesystem_error& e) {
          if (e.code() != std::errc::file_exists) {
            move.error = std::current_exception();
          } else {
            // Taken by another program since it was chosen: picked again in the next group.
            logAbsorbed(LogArea::transfers, "Moving a file into the save folder");
          }
        }
      }
    }
    if (!anyMoved) return std::move(folders);
    try {
      // Both ends of every move.
      syncFolder(saveDir);
      for (const auto& [transfer, work] : folders) {
        std::string lines;
        for (const Move& move : work.moves) {
          if (move.moved) {
            lines += Transfer::completionLine(move.fileId, Transfer::Step::saved, baseName(utf8Of(move.target)));
          }
        }
        if (lines.empty()) continue;
        syncFolder(work.folder);
        // Unflushed: lost in a crash, each is recovered from its "saving" line and the moved file.
        Transfer::appendCompletions(work.folder, lines);
      }
    } catch (...) {
      // The files are saved and their records name them as being saved, which reads back so.
      logAbsorbed(LogArea::transfers, "Recording files as saved");
    }
    return std::move(folders);
  });
  const std::map<const Transfer*, FolderWork> done = co_await std::move(moving);

  for (const auto& [transfer, work] : done) {
    for (const Move& move : work.moves) {
      PendingSave& pending = *group[move.pending];
      if (work.error || move.error) {
        endSave(pending, work.error ? work.error : move.error);
      } else if (move.moved) {
        pending.target = move.target;
        endSave(pending, nullptr);
      } else {
        queuedSaves_.push_back(group[move.pending]);
      }
    }
  }
}

}  // namespace tolka::core
