// Folder changes through inotify, read by the event loop.
#include "desktop/folder_watcher.h"

#include "core/log.h"

#include <boost/asio/posix/stream_descriptor.hpp>

#include <array>
#include <cerrno>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace tolka::desktop {

namespace asio = boost::asio;

namespace {

// Changes of the entries themselves, not reads: a thumbnail being made must not cause a rescan.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// Shared with the pending read, which may complete after the watcher is gone.
struct Reader : std::enable_shared_from_this<Reader> {
  Reader(asio::any_io_executor executor, int fd, std::function<void()> onChange)
      : stream(std::move(executor), fd), onChange(std::move(onChange)) {}

  void read() {
    stream.async_read_some(asio::buffer(buffer), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      // A read error ends the watching; the library still refreshes when told of saved files.
      if (ec || self->stopped) return;
      self->onChange();
      self->read();
    });
  }

  asio::posix::stream_descriptor stream;
  std::function<void()> onChange;
  alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
  bool stopped = false;
};

class InotifyWatcher : public FolderWatcher {
 public:
  explicit InotifyWatcher(std::shared_ptr<Reader> reader) : reader_(std::move(reader)) { reader_->read(); }
  ~InotifyWatcher() override {
    reader_->stopped = true;
    boost::system::error_code error;
    reader_->stream.close(error);
    if (error) core::logAbsorbed(core::LogArea::library, "cannot close the folder watch", error);
  }

 private:
  std::shared_ptr<Reader> reader_;
};

}  // namespace

std::unique_ptr<FolderWatcher> watchFolder(asio::any_io_executor executor, const std::filesystem::path& folder,
                                           std::function<void()> onChange) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    throw std::filesystem::filesystem_error("Could not watch", folder, std::error_code(errno, std::generic_category()));
  }
  if (::inotify_add_watch(fd, folder.c_str(), watchedEvents | IN_ONLYDIR) < 0) {
    const int error = errno;
    ::close(fd);
    throw std::filesystem::filesystem_error("Could not watch", folder, std::error_code(error, std::generic_category()));
  }
  return std::make_unique<InotifyWatcher>(std::make_shared<Reader>(std::move(executor), fd, std::move(onChange)));
}

}  // namespace tolka::desktop
