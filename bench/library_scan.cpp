// How long the file library takes to scan, sort and publish a save folder of many files.
//   library_scan [count]   (default 100000; the folder is made under the temp folder and removed)
#include "core/protocol.h"
#include "desktop/file_library.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const fs::path folder = fs::temp_directory_path() / ("tolka-bench-" + tolka::core::randomId());
  fs::create_directories(folder);
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < count; ++i) {
    const fs::path file = folder / ("IMG_" + std::to_string(i) + (i % 3 ? ".jpg" : ".mp4"));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, "x", 1) != 1 || ::close(fd) != 0) {
      std::perror("creating the files");
      return 1;
    }
    // Shuffled times, so the sort has work to do.
    fs::last_write_time(file, now - std::chrono::seconds((i * 7919L) % count));
  }

  for (int run = 1; run <= 3; ++run) {
    boost::asio::io_context io;
    tolka::desktop::FileLibrary library(io.get_executor(), folder, nullptr);
    const auto start = Clock::now();
    double publishedAfter = 0;
    library.listen([&] { publishedAfter = millisecondsSince(start); });
    boost::asio::co_spawn(io, library.load(), boost::asio::detached);
    io.run();
    std::cout << "run " << run << ": " << library.files()->size() << " files scanned, sorted and published in "
              << publishedAfter << " ms\n";
  }
  fs::remove_all(folder);
}
