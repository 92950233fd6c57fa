#pragma once
// The bytes of a file being sent, read and hashed on a thread of their own a few chunks ahead
// of the TLS writer that takes them, so that the writer's pace is that of the network alone.
// A file that fits in one chunk is read and hashed on the spot: a thread would cost more.
#include "core/digest.h"
#include "tools/tolka-send/file_source.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace tolka::send {

class ReadAhead {
 public:
  // The next `bytes` bytes of source, fed to hasher in order, in chunks of up to chunkSize.
  ReadAhead(FileSource& source, core::Sha256& hasher, std::int64_t bytes, std::size_t chunkSize);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next chunk, valid until the next call; empty once all bytes were taken. Throws what
  // reading the file threw.
  std::string_view next();

 private:
  void readAll();

  FileSource& source_;
  core::Sha256& hasher_;
  std::int64_t left_;
  std::vector<std::vector<char>> buffers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::size_t, std::size_t>> ready_;  // buffer index, size
  std::deque<std::size_t> free_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::int64_t taken_ = 0;  // bytes handed to the writer
  std::int64_t total_;
  std::size_t current_ = 0;  // the buffer the writer holds
  bool holding_ = false;
  std::thread reader_;
};

}  // namespace tolka::send
