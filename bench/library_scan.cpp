// How long the file library takes to scan, sort and publish a save folder of many files.
//   library_scan FOLDER [COUNT]
// With COUNT, FOLDER is first filled with COUNT one-byte files with shuffled times. Each of RUNS
// (default 3) scans is reported on standard error; the median time in milliseconds goes to
// standard output.
#include "desktop/file_library.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool fill(const fs::path& folder, int count) {
  fs::create_directories(folder);
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < count; ++i) {
    const fs::path file = folder / ("IMG_" + std::to_string(i) + (i % 3 ? ".jpg" : ".mp4"));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, "x", 1) != 1 || ::close(fd) != 0) {
      std::perror("creating the files");
      return false;
    }
    // Shuffled times, so the sort has work to do.
    fs::last_write_time(file, now - std::chrono::seconds((i * 7919L) % count));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: library_scan FOLDER [COUNT]\n";
    return 2;
  }
  const fs::path folder = argv[1];
  if (argc > 2 && !fill(folder, std::atoi(argv[2]))) return 1;
  const int runs = std::max(1, std::atoi(std::getenv("RUNS") ? std::getenv("RUNS") : "3"));

  std::vector<double> times;
  for (int run = 1; run <= runs; ++run) {
    boost::asio::io_context io;
    tolka::desktop::FileLibrary library(io.get_executor(), folder, nullptr);
    const auto start = Clock::now();
    double publishedAfter = 0;
    library.listen([&] { publishedAfter = std::chrono::duration<double, std::milli>(Clock::now() - start).count(); });
    boost::asio::co_spawn(io, library.load(), boost::asio::detached);
    io.run();
    std::cerr << "library run " << run << ": " << library.files()->size() << " files scanned, sorted and published in "
              << publishedAfter << " ms\n";
    times.push_back(publishedAfter);
  }
  std::sort(times.begin(), times.end());
  const std::size_t middle = times.size() / 2;
  std::printf("%.1f\n", times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2);
}
