#pragma once
// The SHA-256 of a whole file, taken on a thread of its own. A file resumed from the middle
// needs the digest of the bytes the computer holds too: hashed first, they would keep the link
// idle (128 MiB: a tenth of a second), so they are hashed while the rest goes out.
#include "tools/tolka-send/sources.h"

#include <exception>
#include <string>
#include <thread>

namespace tolka::send {

class FileHash {
 public:
  explicit FileHash(const SourceFile& file);
  ~FileHash();
  FileHash(const FileHash&) = delete;
  FileHash& operator=(const FileHash&) = delete;

  // The digest in lowercase hex, once taken; throws what reading the file threw (SourceError
  // when it changed).
  std::string hex();

 private:
  std::string hex_;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace tolka::send
