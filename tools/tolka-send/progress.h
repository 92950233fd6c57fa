#pragma once
// What a long send shows on standard error: on a terminal a progress line redrawn in place
// (bytes, rate, time left); elsewhere only the notes, so logs stay short. Files sent side by
// side report from two threads, so every call takes the lock.
#include "tools/tolka-send/cli.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <string>

namespace tolka::send {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  Progress(std::ostream& out, bool terminal, std::int64_t totalBytes, std::size_t totalFiles,
           Verbosity verbosity = Verbosity::normal);

  // Begins a new round of work with its own totals, counters and clock.
  void start(std::int64_t totalBytes, std::size_t totalFiles);
  // Bytes the computer holds changed without being sent now (a resumed or restarted file).
  void adjust(std::int64_t bytes);
  // Bytes just sent or received: they count towards the rate.
  void transferred(std::int64_t bytes);
  void fileFinished();
  // A line of its own, above the progress line; not with --quiet.
  void note(const std::string& line);
  // The same, even with --quiet: something the user has to know about.
  void warn(const std::string& line);
  // The same, only with --verbose.
  void detail(const std::string& line);
  // A line on `out` (standard output), never glued to the progress line on a shared terminal.
  void print(std::ostream& out, const std::string& line);
  // Removes the progress line.
  void finish();

  std::size_t filesFinished() const;
  Clock::duration elapsed() const;
  // Bytes moved per second since the start.
  double rate() const;

 private:
  void write(const std::string& line);
  void draw(bool force);
  double recentRate() const;
  std::string line() const;

  mutable std::mutex lock_;
  std::ostream& out_;
  bool terminal_;
  Verbosity verbosity_;
  bool drawing_;
  std::int64_t totalBytes_ = 0;
  std::size_t totalFiles_ = 0;
  std::int64_t done_ = 0;
  std::int64_t moved_ = 0;
  std::size_t filesDone_ = 0;
  Clock::time_point started_ = Clock::now();
  Clock::time_point lastDraw_{};
  bool drawn_ = false;
  // Recent (time, bytes moved) samples; the rate is measured over the last few seconds.
  std::deque<std::pair<Clock::time_point, std::int64_t>> samples_;
};

// "0.4 s", "12.0 s", "3 min 5 s", "2 h 14 min".
std::string formatDuration(std::chrono::steady_clock::duration duration);
// Bytes per second as "112.3 MB/s".
std::string formatRate(double bytesPerSecond);
// "1 file", "3 files".
std::string countOfFiles(std::size_t count);
// "3 files, 1.2 MB".
std::string filesAndSize(std::size_t count, std::int64_t bytes);

}  // namespace tolka::send
