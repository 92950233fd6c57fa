#pragma once
// The files an incoming transfer has saved so far, in order. Every snapshot carries the list, so
// copies share the full blocks and copy only the last, short one: a snapshot of a transfer of
// 100,000 files costs about as much as one of ten. Each file is kept as its native string: a path
// also holds a parsed copy of every component, several times the memory of the string alone.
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
    tail_.push_back(file.native());
    if (tail_.size() == blockSize) {
      full_.push_back(std::make_shared<const std::vector<Native>>(std::move(tail_)));
      tail_.clear();
    }
  }

  std::size_t size() const { return full_.size() * blockSize + tail_.size(); }
  bool empty() const { return size() == 0; }
  std::filesystem::path operator[](std::size_t index) const {
    const std::size_t block = index / blockSize;
    return block < full_.size() ? (*full_[block])[index % blockSize] : tail_[index - full_.size() * blockSize];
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
  std::vector<std::shared_ptr<const std::vector<Native>>> full_;
  std::vector<Native> tail_;
};

}  // namespace tolka::desktop
