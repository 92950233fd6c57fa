#pragma once
// Moving checked part files into the save folder. Every step that must reach the disk before the
// next one (the file's bytes, the record of the name it is moving to, the move itself) is flushed
// for all completions that arrived together at once, on the pool: a phone sending thousands of
// small files waits for one flush per group instead of four per file, and the engine thread waits
// for none.
#include "core/async/signal.h"
#include "core/transfer.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolka::core {

class SaveCommitter {
 public:
  using TransferPtr = std::shared_ptr<Transfer>;
  // Picks the saves of files whose "transfer/file" key passes.
  using KeyTest = std::function<bool(const std::string&)>;
  // Throws when a transfer may no longer be saved into (cancelled, dropped).
  using StillWanted = std::function<void(const Transfer&)>;

  // Files are moved into saveDir as it is when their group is committed.
  SaveCommitter(boost::asio::any_io_executor executor, boost::asio::thread_pool& pool,
                const std::filesystem::path& saveDir, StillWanted stillWanted);

  struct Saved {
    std::filesystem::path file;
    bool lastOfTransfer = false;  // this save finished the transfer: true for one save only
  };
  // Moves a checked part file into the save folder under a free name and records it. The caller
  // makes sure no other save of the file is under way (settle).
  boost::asio::awaitable<Saved> save(TransferPtr transfer, TransferFile& file, std::string key);
  // Whether a save of such a file is queued or committing.
  bool saving(const KeyTest& test) const { return saveOf(test) != nullptr; }
  // Waits until no such save is left.
  boost::asio::awaitable<void> settle(const KeyTest& test);

 private:
  // A checked part file waiting for its move into the save folder.
  struct PendingSave {
    TransferPtr transfer;
    TransferFile* file;
    std::string key;
    std::filesystem::path target{};  // the free name chosen for it
    Signal done;
    bool lastOfTransfer = false;
    std::exception_ptr error{};  // when done without being saved
  };

  std::shared_ptr<PendingSave> saveOf(const KeyTest& test) const;
  // Commits the queued saves, group after group, until none is left.
  boost::asio::awaitable<void> commitSaves();
  // Moves the files of one group once their bytes and records are on disk, and flushes the
  // folders they moved between.
  boost::asio::awaitable<void> commit(const std::vector<std::shared_ptr<PendingSave>>& group);
  // Marks a save done: saved, or failed with error.
  void endSave(PendingSave& pending, std::exception_ptr error);

  boost::asio::any_io_executor executor_;
  boost::asio::thread_pool& pool_;
  const std::filesystem::path& saveDir_;
  StillWanted stillWanted_;
  std::map<std::string, std::shared_ptr<PendingSave>, std::less<>> saves_;  // every save not yet done, by key
  std::vector<std::shared_ptr<PendingSave>> queuedSaves_;  // those waiting for a group
  bool committerRunning_ = false;
};

}  // namespace tolka::core
