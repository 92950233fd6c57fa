/*
 * Counts bytes and files under one mutex and shows them as a single terminal line, erased and
 * rewritten in place. The reporting calls change the counters with the lock held and then go
 * through draw, which takes a rate sample, and line, which builds the text. Both expect the lock
 * to be held already: std::mutex is not recursive, so calling a locking method from them would
 * deadlock. drawn_ records whether a line is on screen and must be cleared before other text.
 */
#include "tools/tolka-send/progress.h"

#include "core/format.h"
#include "tools/terminal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string_view>

namespace tolka::send {

namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(100);
constexpr auto rateWindow = std::chrono::seconds(5);
constexpr std::size_t minBar = 10;
constexpr std::size_t maxBar = 30;

// Terminal columns of UTF-8 text: one per character (the texts here have no wide characters).
std::size_t columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

std::string formatDuration(std::chrono::steady_clock::duration duration) {
  const double seconds = std::chrono::duration<double>(duration).count();
  char text[64];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (seconds < 3600) {
    const auto whole = static_cast<long>(seconds);
    std::snprintf(text, sizeof text, "%ld min %ld s", whole / 60, whole % 60);
  } else {
    // Seconds are cut off, not rounded: 8,099 s is 134 min, shown as 2 h 14 min.
    const auto minutes = static_cast<long>(seconds / 60);
    std::snprintf(text, sizeof text, "%ld h %ld min", minutes / 60, minutes % 60);
  }
  return text;
}

std::string formatRate(double bytesPerSecond) {
  return core::formatBytes(static_cast<std::int64_t>(std::llround(bytesPerSecond))) + "/s";
}

Progress::Progress(std::ostream& out, bool terminal, std::int64_t totalBytes, std::size_t totalFiles,
                   Verbosity verbosity)
    : out_(out), terminal_(terminal && verbosity != Verbosity::quiet), verbosity_(verbosity), drawing_(terminal_) {
  start(totalBytes, totalFiles);
}

void Progress::start(std::int64_t totalBytes, std::size_t totalFiles) {
  const std::lock_guard lock(lock_);
  totalBytes_ = totalBytes;
  totalFiles_ = totalFiles;
  done_ = moved_ = 0;
  filesDone_ = 0;
  started_ = Clock::now();
  // recentRate reads the front sample unchecked, so the deque must never be empty.
  samples_.assign(1, {started_, 0});
  drawing_ = terminal_;
}

void Progress::adjust(std::int64_t bytes) {
  const std::lock_guard lock(lock_);
  // Can be negative: a file restarted after 500 held bytes gives -500. moved_ stays as it is, so
  // the rate does not jump.
  done_ += bytes;
  draw(false);
}

void Progress::transferred(std::int64_t bytes) {
  const std::lock_guard lock(lock_);
  done_ += bytes;
  moved_ += bytes;
  draw(false);
}

void Progress::fileFinished() {
  const std::lock_guard lock(lock_);
  ++filesDone_;
  // The last file forces a draw, or the redraw interval could swallow the final count.
  draw(filesDone_ == totalFiles_);
}

void Progress::note(const std::string& text) {
  if (verbosity_ != Verbosity::quiet) write(text);
}

void Progress::warn(const std::string& text) { write(text); }

void Progress::detail(const std::string& text) {
  if (verbosity_ == Verbosity::verbose) write(text);
}

void Progress::write(const std::string& text) {
  const std::lock_guard lock(lock_);
  if (drawn_) out_ << "\r\033[K";
  out_ << text << "\n";
  drawn_ = false;
  draw(true);
}

void Progress::print(std::ostream& out, const std::string& text) {
  const std::lock_guard lock(lock_);
  // Flushed first, since out may be another stream on the same terminal and its text could
  // otherwise overtake the erasing.
  if (drawn_) out_ << "\r\033[K" << std::flush;
  out << text << std::endl;
  drawn_ = false;
  draw(true);
}

void Progress::finish() {
  const std::lock_guard lock(lock_);
  if (drawn_) out_ << "\r\033[K" << std::flush;
  drawn_ = false;
  // Notes written after this no longer bring the line back, until start turns drawing on again.
  drawing_ = false;
}

std::size_t Progress::filesFinished() const {
  const std::lock_guard lock(lock_);
  return filesDone_;
}

Progress::Clock::duration Progress::elapsed() const {
  const std::lock_guard lock(lock_);
  return Clock::now() - started_;
}

double Progress::rate() const {
  const std::lock_guard lock(lock_);
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  return seconds > 0 ? static_cast<double>(moved_) / seconds : 0;
}

double Progress::recentRate() const {
  const auto& [since, bytes] = samples_.front();
  const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
  // Too short a span gives wild figures; 0 makes line leave out both the rate and the time left.
  return seconds > 0.2 ? static_cast<double>(moved_ - bytes) / seconds : 0;
}

std::string Progress::line() const {
  // Without bytes to count, finished files set the share: 1 of 4 gives 25%. The clamp keeps filled
  // within width below, where the unsigned subtraction would wrap.
  const double fraction = totalBytes_ > 0 ? std::clamp(static_cast<double>(done_) / totalBytes_, 0.0, 1.0)
                                           : static_cast<double>(filesDone_) / std::max<std::size_t>(totalFiles_, 1);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
  std::string details = core::formatBytes(done_) + " of " + core::formatBytes(totalBytes_);
  if (totalFiles_ > 1) details += " · " + std::to_string(filesDone_) + "/" + std::to_string(totalFiles_) + " files";
  const double bytesPerSecond = recentRate();
  if (bytesPerSecond > 0) {
    details += " · " + formatRate(bytesPerSecond);
    const auto left = done_ < totalBytes_ ? core::formatTimeLeft(totalBytes_ - done_, bytesPerSecond) : std::nullopt;
    if (left) details += " · " + *left;
  }
  // The bar takes the room the text leaves; a line wider than the terminal would wrap and could
  // not be redrawn in place.
  const std::size_t room = tools::terminalColumns() - 1;
  const std::size_t text = columns(percent) + 1 + columns(details);
  // The 3 is what the brackets and a second space add to text. With 60 columns room is 59, and a
  // text of 45 leaves a bar of 11; with 58 columns the minimum of 10 no longer fits.
  if (text + 3 + minBar > room) return (std::string(percent) + " " + details).substr(0, room);
  const std::size_t width = std::min(maxBar, room - text - 3);
  const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(width));
  return std::string(percent) + " [" + std::string(filled, '#') + std::string(width - filled, '-') + "] " + details;
}

void Progress::draw(bool force) {
  if (!drawing_) return;
  const Clock::time_point now = Clock::now();
  if (!force && now - lastDraw_ < redrawInterval) return;
  lastDraw_ = now;
  // The loop below drops the front only while the second sample is also older than the window, so
  // the rate covers the full window once that much time has passed.
  samples_.emplace_back(now, moved_);
  while (samples_.size() > 2 && now - samples_[1].first > rateWindow) samples_.pop_front();
  out_ << "\r" << line() << "\033[K" << std::flush;
  drawn_ = true;
}

std::string countOfFiles(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::string filesAndSize(std::size_t count, std::int64_t bytes) {
  return countOfFiles(count) + ", " + core::formatBytes(bytes);
}

}  // namespace tolka::send
