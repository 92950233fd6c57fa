#pragma once
// The received files: the plain files directly inside the save folder, newest first.
#include "desktop/folder_watcher.h"
#include "desktop/library_file.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolka::desktop {

// Lists folder (creating it when missing) and sorts the result newest first. Links, folders,
// hidden names, "desktop.ini" and "Thumbs.db" are left out; file-system errors end the listing
// or skip the file. Blocks.
std::vector<LibraryFile> scanFolder(const std::filesystem::path& folder);

class FileLibrary {
 public:
  using Listener = std::function<void()>;

  // Does no I/O.
  FileLibrary(boost::asio::any_io_executor executor, std::filesystem::path dir, WatchFolder watch = watchFolder,
              std::chrono::milliseconds debounce = std::chrono::milliseconds(300));
  ~FileLibrary();
  FileLibrary(const FileLibrary&) = delete;
  FileLibrary& operator=(const FileLibrary&) = delete;

  // Scans, then watches the folder.
  boost::asio::awaitable<void> load();
  // Lists another folder from now on; the list is empty and not loaded until its first scan.
  boost::asio::awaitable<void> setDir(std::filesystem::path folder);
  // Asks for a rescan once no change has been reported for the debounce time.
  void changed();

  FileSelection filter(const std::optional<std::set<core::FileKind>>& kinds, std::string_view query) const {
    return filterFiles(files_, kinds, query);
  }
  std::map<core::FileKind, int> counts() const { return countKinds(*files_); }

  const std::filesystem::path& dir() const { return dir_; }
  const LibraryFiles& files() const { return files_; }
  bool loaded() const { return loaded_; }

  // Called synchronously after every change, in registration order.
  void listen(Listener listener) { listeners_.push_back(std::move(listener)); }

 private:
  boost::asio::awaitable<void> scan();
  void startWatching();
  void notify();

  boost::asio::any_io_executor executor_;
  std::filesystem::path dir_;
  WatchFolder watch_;
  std::chrono::milliseconds debounceTime_;
  LibraryFiles files_;
  bool loaded_ = false;
  std::unique_ptr<FolderWatcher> watcher_;
  boost::asio::steady_timer debounce_;
  std::vector<Listener> listeners_;
  // Scans and timers that finish after the library is gone check this first.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace tolka::desktop
