#include "tools/tolka-send/progress.h"

#include "core/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tolka::send {

namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(100);
constexpr auto rateWindow = std::chrono::seconds(5);
constexpr std::size_t barWidth = 24;

std::size_t terminalWidth() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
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
    const auto minutes = static_cast<long>(seconds / 60);
    std::snprintf(text, sizeof text, "%ld h %ld min", minutes / 60, minutes % 60);
  }
  return text;
}

std::string formatRate(double bytesPerSecond) {
  return core::formatBytes(static_cast<std::int64_t>(std::llround(bytesPerSecond))) + "/s";
}

Progress::Progress(std::ostream& out, bool terminal, std::int64_t totalBytes, std::size_t totalFiles)
    : out_(out), terminal_(terminal), totalBytes_(totalBytes), totalFiles_(totalFiles) {
  samples_.emplace_back(started_, 0);
}

void Progress::adjust(std::int64_t bytes) {
  done_ += bytes;
  draw(false);
}

void Progress::sent(std::int64_t bytes) {
  done_ += bytes;
  sentTotal_ += bytes;
  draw(false);
}

void Progress::fileFinished() {
  ++filesDone_;
  draw(filesDone_ == totalFiles_);
}

void Progress::note(const std::string& text) {
  if (drawn_) out_ << "\r\033[K";
  out_ << text << "\n";
  drawn_ = false;
  draw(true);
}

void Progress::finish() {
  if (drawn_) out_ << "\r\033[K" << std::flush;
  drawn_ = false;
  terminal_ = false;
}

double Progress::rate() const {
  const auto& [since, bytes] = samples_.front();
  const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
  return seconds > 0.2 ? static_cast<double>(sentTotal_ - bytes) / seconds : 0;
}

std::string Progress::line() const {
  const double fraction = totalBytes_ > 0 ? std::clamp(static_cast<double>(done_) / totalBytes_, 0.0, 1.0)
                                           : static_cast<double>(filesDone_) / std::max<std::size_t>(totalFiles_, 1);
  const auto filled = static_cast<std::size_t>(fraction * barWidth);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
  const std::string bar = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]";
  std::string details = core::formatBytes(done_) + " of " + core::formatBytes(totalBytes_) + " · " +
                        std::to_string(filesDone_) + " of " + std::to_string(totalFiles_) + " files";
  const double bytesPerSecond = rate();
  if (bytesPerSecond > 0) {
    details += " · " + formatRate(bytesPerSecond);
    if (const auto left = core::formatTimeLeft(totalBytes_ - done_, bytesPerSecond)) details += " · " + *left;
  }
  std::string text = std::string(percent) + " " + bar + " " + details;
  // A line longer than the terminal would wrap and could not be redrawn in place.
  if (text.size() > terminalWidth() - 1) text = std::string(percent) + " " + details;
  if (text.size() > terminalWidth() - 1) text.resize(terminalWidth() - 1);
  return text;
}

void Progress::draw(bool force) {
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  if (!force && now - lastDraw_ < redrawInterval) return;
  lastDraw_ = now;
  samples_.emplace_back(now, sentTotal_);
  while (samples_.size() > 2 && now - samples_[1].first > rateWindow) samples_.pop_front();
  out_ << "\r" << line() << "\033[K" << std::flush;
  drawn_ = true;
}

}  // namespace tolka::send
