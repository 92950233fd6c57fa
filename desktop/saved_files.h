#pragma once
// The files an incoming transfer has saved so far, in order. Every snapshot carries the list, so
// copies share the full blocks and copy only the last, short one: a snapshot of a transfer of
// 100,000 files costs about as much as one of ten. A block keeps its files' native strings end to
// end in one buffer: a string per file, each kept for the row's whole life among the requests'
// short-lived allocations, fragmented the engine thread's heap until every allocation there cost
// more. (A path would also hold a parsed copy of every component.)
#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

namespace tolka::desktop {

class SavedFiles {
 public:
  SavedFiles() = default;
  SavedFiles(std::initializer_list<std::filesystem::path> files) {
    for (const std::filesystem::path& file : files) push_back(file);
  }

  void push_back(const std::filesystem::path& file) {
    const Native& text = file.native();
    // Room for a block of files like this one, so that the block grows in place.
    if (tail_.ends.empty()) {
      tail_.text.reserve(blockSize * (text.size() + text.size() / 4));
      tail_.ends.reserve(blockSize);
    }
    tail_.text += text;
    tail_.ends.push_back(tail_.text.size());
    if (tail_.ends.size() == blockSize) {
      tail_.text.shrink_to_fit();
      full_.push_back(std::make_shared<const Block>(std::move(tail_)));
      tail_ = Block();
    }
  }

  std::size_t size() const { return full_.size() * blockSize + tail_.ends.size(); }
  bool empty() const { return size() == 0; }
  std::filesystem::path operator[](std::size_t index) const {
    const std::size_t block = index / blockSize;
    return block < full_.size() ? full_[block]->file(index % blockSize) : tail_.file(index - full_.size() * blockSize);
  }
  std::filesystem::path front() const { return (*this)[0]; }
  std::filesystem::path back() const { return (*this)[size() - 1]; }

  // The last `count` files, fewer when there are fewer, in order.
  std::vector<std::filesystem::path> last(std::size_t count) const {
    std::vector<std::filesystem::path> files;
    for (std::size_t index = size() > count ? size() - count : 0; index < size(); ++index) files.push_back((*this)[index]);
    return files;
  }

  friend bool operator==(const SavedFiles& a, const SavedFiles& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
      if (a[index] != b[index]) return false;
    }
    return true;
  }

 private:
  using Native = std::filesystem::path::string_type;
  static constexpr std::size_t blockSize = 256;
  struct Block {
    Native text;                    // the files' text, one after the other
    std::vector<std::size_t> ends;  // where each file's text ends

    std::filesystem::path file(std::size_t index) const {
      const std::size_t begin = index == 0 ? 0 : ends[index - 1];
      return Native(text, begin, ends[index] - begin);
    }
  };
  std::vector<std::shared_ptr<const Block>> full_;
  Block tail_;
};

}  // namespace tolka::desktop
