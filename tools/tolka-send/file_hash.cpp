/*
 * Hashes a whole file on a thread that the constructor starts; hex waits for it, then returns the
 * digest or rethrows what the thread caught.
 */
#include "tools/tolka-send/file_hash.h"

#include "core/digest.h"
#include "tools/tolka-send/file_source.h"
#include "tools/tolka-send/rate_limiter.h"

#include <vector>

namespace tolka::send {

// thread_ is declared last, so hex_ and failure_ exist before the thread writes them. The
// SourceFile must outlive the thread.
FileHash::FileHash(const SourceFile& file)
    : thread_([this, &file] {
        try {
          FileSource source(file);
          core::DigestSink digest;
          core::Sha256 hasher(digest);
          std::vector<char> buffer(largestChunk);
          source.hashPrefix(file.stamp.size, hasher, buffer);
          source.checkUnchanged();
          hasher.close();
          hex_ = digest.hex();
        } catch (...) {
          failure_ = std::current_exception();
        }
      }) {}

FileHash::~FileHash() {
  if (thread_.joinable()) thread_.join();
}

std::string FileHash::hex() {
  if (thread_.joinable()) thread_.join();
  if (failure_) std::rethrow_exception(failure_);
  return hex_;
}

}  // namespace tolka::send
