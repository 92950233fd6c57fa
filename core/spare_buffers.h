#pragma once
// Full-size chunk buffers kept from one upload to the next. A fresh megabyte costs a page fault
// for each 4 KiB of it on the thread that receives: with files of 3 MiB (a phone's photos), half
// of that thread's time. For one thread at a time.
#include <cstddef>
#include <utility>
#include <vector>

namespace tolka::core {

class SpareBuffers {
 public:
  SpareBuffers(std::size_t size, std::size_t kept) : size_(size), kept_(kept) {}

  // A buffer of `bytes` bytes: a kept one when a full-size one is asked for, else a new one.
  std::vector<char> take(std::size_t bytes) {
    if (bytes != size_ || spare_.empty()) return std::vector<char>(bytes);
    std::vector<char> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }

  // Keeps a full-size buffer for the next take, unless enough are kept already.
  void giveBack(std::vector<char> buffer) {
    if (buffer.size() == size_ && spare_.size() < kept_) spare_.push_back(std::move(buffer));
  }

 private:
  std::size_t size_;
  std::size_t kept_;
  std::vector<std::vector<char>> spare_;
};

}  // namespace tolka::core
