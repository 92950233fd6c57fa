#pragma once
// The bytes of a file being sent, read and hashed on a thread of their own a few pieces ahead
// of the TLS writer that takes them, so that the writer's pace is that of the network alone.
// A file that fits in the buffer is read and hashed on the spot: a thread would cost more.
// Everything is read into the caller's buffer, kept from one file to the next: fresh memory for
// every file costs a page fault for each 4 KiB of it.
#include "core/digest.h"
#include "tools/tolka-send/file_source.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace tolka::send {

class ReadAhead {
 public:
  // The next `bytes` bytes of source, fed to hasher (if any) in order, in chunks of up to
  // buffer's size. buffer is in use until this is destroyed.
  ReadAhead(FileSource& source, core::Sha256* hasher, std::int64_t bytes, std::vector<char>& buffer);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next chunk, valid until the next call; empty once all bytes were taken. Throws what
  // reading the file threw.
  std::string_view next();

 private:
  void readAll();

  FileSource& source_;
  core::Sha256* hasher_;
  std::int64_t left_;
  std::vector<std::span<char>> pieces_;  // of the caller's buffer
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::size_t, std::size_t>> ready_;  // piece index, size
  std::deque<std::size_t> free_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::int64_t taken_ = 0;  // bytes handed to the writer
  std::int64_t total_;
  std::size_t current_ = 0;  // the piece the writer holds
  bool holding_ = false;
  std::thread reader_;
};

}  // namespace tolka::send
