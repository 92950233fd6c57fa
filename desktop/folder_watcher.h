#pragma once
// Change notification for the direct entries of one folder.
#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <memory>

namespace tolka::desktop {

// Watching ends when the object is destroyed; no call of onChange follows.
class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;
};

// Calls onChange on the executor after any change of the folder's direct entries (created,
// removed, renamed, written, attributes). Throws std::filesystem::filesystem_error when the
// folder cannot be watched.
using WatchFolder = std::function<std::unique_ptr<FolderWatcher>(
    boost::asio::any_io_executor executor, const std::filesystem::path& folder, std::function<void()> onChange)>;

// The platform's watcher.
std::unique_ptr<FolderWatcher> watchFolder(boost::asio::any_io_executor executor,
                                           const std::filesystem::path& folder, std::function<void()> onChange);

}  // namespace tolka::desktop
