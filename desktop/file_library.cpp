#include "desktop/file_library.h"

#include "core/async/offload.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "desktop/folder_listing.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <system_error>

namespace tolka::desktop {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

bool isListedName(std::string_view name) {
  return !name.starts_with('.') && name != "desktop.ini" && name != "Thumbs.db";
}

// Letter by letter, beyond ASCII too, so that "ÄRGER" finds "ärger.pdf"; the program's own fold
// table, since not every C library has a Unicode locale (MinGW's has none).
std::string lowerCase(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) core::appendUtf8(lower, core::foldCase(core::nextCodePoint(text, pos)));
  return lower;
}

}  // namespace

std::vector<LibraryFile> scanFolder(const fs::path& folder) {
  std::vector<LibraryFile> files;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Listing says what is wrong with a folder that is not there.
  if (ec) core::logAbsorbed(core::LogArea::library, "cannot create " + folder.string(), ec);
  listPlainFiles(folder, [&](std::string_view entry, std::int64_t size, std::chrono::system_clock::time_point modified) {
    // Names are shown as the last piece after "/" and "\" on every platform.
    std::string name = core::baseName(entry);
    if (isListedName(name)) files.push_back({core::joinPath(folder, entry).native(), std::move(name), size, modified});
  });
  std::sort(files.begin(), files.end(),
            [](const LibraryFile& a, const LibraryFile& b) { return a.modified > b.modified; });
  return files;
}

// files_ starts as an empty list rather than null, because counts() and filterFiles() dereference
// it without a check.
FileLibrary::FileLibrary(asio::any_io_executor executor, fs::path dir, WatchFolder watch,
                         std::chrono::milliseconds debounce)
    : executor_(executor),
      dir_(std::move(dir)),
      watch_(std::move(watch)),
      debounceTime_(debounce),
      files_(std::make_shared<const std::vector<LibraryFile>>()),
      debounce_(executor) {}

FileLibrary::~FileLibrary() = default;

asio::awaitable<void> FileLibrary::load() {
  // The library may be gone by the time its first scan ends.
  const std::weak_ptr<const bool> alive = alive_;
  co_await scan();
  if (!alive.expired()) startWatching();
}

asio::awaitable<void> FileLibrary::scan() {
  const fs::path folder = dir_;
  const std::weak_ptr<const bool> alive = alive_;
  // Each scan has a thread of its own: one stuck on a vanished network folder holds up no other.
  auto listing = core::onNewThread([folder] { return scanFolder(folder); });
  // The library may be destroyed during this wait. Until alive has been checked, only the locals
  // may be read, which is why the comparison with dir_ comes second.
  std::vector<LibraryFile> found = co_await std::move(listing);
  // A scan of a folder that is no longer listed is dropped.
  if (alive.expired() || dir_ != folder) co_return;
  // A new list replaces the old one, so a FileSelection made earlier keeps its own list and its
  // positions stay valid.
  files_ = std::make_shared<const std::vector<LibraryFile>>(std::move(found));
  loaded_ = true;
  notify();
}

void FileLibrary::startWatching() {
  try {
    watcher_ = watch_ ? watch_(executor_, dir_, [this] { changed(); }) : nullptr;
  } catch (const fs::filesystem_error&) {
    // Without a watcher the library is still refreshed for every saved file.
    core::logAbsorbed(core::LogArea::library, "not watching " + dir_.string());
    watcher_.reset();
  }
}

void FileLibrary::changed() {
  // Setting a new expiry cancels the pending wait, whose handler then gets an error and returns.
  // With 300 ms, changes at 0, 100 and 200 ms lead to one scan at 500 ms.
  debounce_.expires_after(debounceTime_);
  debounce_.async_wait([this, alive = std::weak_ptr<const bool>(alive_)](boost::system::error_code ec) {
    if (ec || alive.expired()) return;
    asio::co_spawn(executor_, scan(), asio::detached);
  });
}

asio::awaitable<void> FileLibrary::setDir(fs::path folder) {
  // Changed first, so that a scan still running for the former folder finds a different dir_ and
  // drops its result.
  dir_ = std::move(folder);
  watcher_.reset();
  loaded_ = false;
  files_ = std::make_shared<const std::vector<LibraryFile>>();
  notify();
  co_await load();
}

FileSelection filterFiles(LibraryFiles files, const std::optional<std::set<core::FileKind>>& kinds,
                          std::string_view query) {
  const std::string q = lowerCase(core::trimWhiteSpace(query));
  if (!kinds && q.empty()) return FileSelection(std::move(files));
  std::vector<std::size_t> matching;
  for (std::size_t position = 0; position < files->size(); ++position) {
    const LibraryFile& file = (*files)[position];
    // Without kinds every file passes, while an empty set lets none through.
    if (kinds && !kinds->contains(core::fileKindOf(file.name))) continue;
    if (!q.empty() && lowerCase(file.name).find(q) == std::string::npos) continue;
    matching.push_back(position);
  }
  return FileSelection(std::move(files), std::move(matching));
}

std::map<core::FileKind, int> countKinds(const std::vector<LibraryFile>& files) {
  std::map<core::FileKind, int> counts;
  for (const core::FileKind kind : {core::FileKind::photo, core::FileKind::video, core::FileKind::document,
                                    core::FileKind::archive, core::FileKind::other}) {
    // The zeros put kinds without files into the map; a new FileKind needs an entry here to be
    // counted as 0.
    counts[kind] = 0;
  }
  for (const LibraryFile& file : files) ++counts[core::fileKindOf(file.name)];
  return counts;
}

void FileLibrary::notify() {
  // A listener must not call listen(): growing the vector would invalidate this loop.
  for (const Listener& listener : listeners_) listener();
}

}  // namespace tolka::desktop
