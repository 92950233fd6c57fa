// Folder changes through ReadDirectoryChangesW, completed on the event loop's I/O completion port.
#include "desktop/folder_watcher.h"

#include <windows.h>

#include <boost/asio/windows/overlapped_ptr.hpp>
#include <boost/asio/windows/stream_handle.hpp>

#include <array>
#include <system_error>

namespace tolka::desktop {

namespace asio = boost::asio;

namespace {

// Changes of the entries themselves, not reads: a thumbnail being made must not cause a rescan.
constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                 FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                 FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;

// Shared with the pending read, which may complete after the watcher is gone.
struct Reader : std::enable_shared_from_this<Reader> {
  Reader(asio::any_io_executor executor, HANDLE directory, std::function<void()> onChange)
      : handle(std::move(executor), directory), onChange(std::move(onChange)) {}

  void read() {
    asio::windows::overlapped_ptr operation(
        handle.get_executor(), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
          // A read error ends the watching; the library still refreshes when told of saved files.
          if (ec || self->stopped) return;
          self->onChange();
          self->read();
        });
    const BOOL started = ::ReadDirectoryChangesW(handle.native_handle(), buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), FALSE, watchedChanges, nullptr,
                                                 operation.get(), nullptr);
    if (!started) {
      operation.complete(boost::system::error_code(static_cast<int>(::GetLastError()), asio::error::get_system_category()), 0);
    } else {
      operation.release();
    }
  }

  asio::windows::stream_handle handle;
  std::function<void()> onChange;
  alignas(DWORD) std::array<char, 16 * 1024> buffer{};
  bool stopped = false;
};

class DirectoryWatcher : public FolderWatcher {
 public:
  explicit DirectoryWatcher(std::shared_ptr<Reader> reader) : reader_(std::move(reader)) { reader_->read(); }
  ~DirectoryWatcher() override {
    reader_->stopped = true;
    // Closing a handle of our own fails only for a handle already gone: nothing is left to release.
    boost::system::error_code ignored;
    reader_->handle.close(ignored);
  }

 private:
  std::shared_ptr<Reader> reader_;
};

}  // namespace

std::unique_ptr<FolderWatcher> watchFolder(asio::any_io_executor executor, const std::filesystem::path& folder,
                                           std::function<void()> onChange) {
  const HANDLE directory = ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (directory == INVALID_HANDLE_VALUE) {
    throw std::filesystem::filesystem_error("Could not watch", folder,
                                            std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
  }
  return std::make_unique<DirectoryWatcher>(std::make_shared<Reader>(std::move(executor), directory, std::move(onChange)));
}

}  // namespace tolka::desktop
