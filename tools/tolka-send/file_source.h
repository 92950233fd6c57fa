#pragma once
// Reading a file that is being sent, making sure it is still the file that was announced.
#include "core/digest.h"
#include "tools/tolka-send/sources.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tolka::send {

// The file cannot be read, or it differs from what the transfer announced (sending it would save
// a mix of old and new content).
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileSource {
 public:
  // Opens the file; throws SourceError when its size or modification time moved since it was
  // announced, std::runtime_error when it cannot be read.
  explicit FileSource(const SourceFile& file);
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Feeds the first `bytes` bytes to the hasher and leaves the read position after them.
  void hashPrefix(std::int64_t bytes, core::Sha256& hasher, std::vector<char>& buffer);
  // Moves the read position on by `bytes`, reading nothing.
  void skip(std::int64_t bytes) { position_ += bytes; }
  // Fills up to `size` bytes at the read position; throws when the file ends early.
  std::size_t read(char* data, std::size_t size);
  // Throws SourceError when the file was modified since it was opened.
  void checkUnchanged() const;

 private:
  FileStamp stamp() const;

  const SourceFile& file_;
  mutable core::NativeFile source_;
  std::int64_t position_ = 0;
};

}  // namespace tolka::send
