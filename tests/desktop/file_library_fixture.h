/*
 * Runs a FileLibrary on the test's own thread: handlers on io run only while load, runUntil or
 * runFor turns the loop. library() registers a listener that appends the file names to published
 * at each notification, so a test checks both what was shown and how often. Files go into save
 * first when the initial scan should find them, then library() and load() follow.
 */
#pragma once
// A file library on a fresh save folder, run on an event loop of the test's own.
#include "core/files.h"
#include "desktop/file_library.h"
#include "tests/support/file_system.h"
#include "tests/support/temp_dir.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace tolka::desktop::test_library {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using core::writeFileAtomic;
using test::TempDir;
using namespace std::chrono_literals;

inline std::vector<std::string> namesOf(const FileSelection& files) {
  std::vector<std::string> names;
  for (std::size_t index = 0; index < files.size(); ++index) names.push_back(files[index].name);
  return names;
}

class FileLibraryTest : public ::testing::Test {
 protected:
  // A file whose modification time lies `age` in the past.
  void file(const std::string& name, std::chrono::seconds age, const std::string& content = "x") {
    const fs::path path = save / core::pathFromUtf8(name);
    writeFileAtomic(path, content);
    // Set after the write, which would otherwise leave the current time on the file.
    test::setModifiedTime(path, std::chrono::system_clock::now() - age);
  }

  std::unique_ptr<FileLibrary> library(WatchFolder watch = watchFolder, std::chrono::milliseconds debounce = 300ms) {
    auto made = std::make_unique<FileLibrary>(io.get_executor(), save, std::move(watch), debounce);
    // A raw pointer is captured because made is moved out on return, while the library itself
    // keeps its address.
    made->listen([this, lib = made.get()] {
      published.push_back(lib->loaded() ? namesOf(FileSelection(lib->files())) : std::vector<std::string>{"(loading)"});
    });
    return made;
  }

  void load(FileLibrary& lib) {
    asio::co_spawn(io, lib.load(), asio::detached);
    runUntil([&] { return lib.loaded(); });
  }

  // Runs the event loop until the condition holds (or a generous limit passes).
  void runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // An io_context that ran out of work stays stopped, and without a restart it would not run
      // handlers queued later.
      if (io.stopped()) io.restart();
      io.run_one_for(10ms);
    }
    // The condition is evaluated once more here, so it has to stay true once reached.
    ASSERT_TRUE(done()) << "timed out";
  }
  void runFor(std::chrono::milliseconds time) {
    io.restart();
    io.run_for(time);
  }

  TempDir temp;
  fs::path save = temp / "save" / "Tolka";
  asio::io_context io;
  std::vector<std::vector<std::string>> published;
};

}  // namespace tolka::desktop::test_library
