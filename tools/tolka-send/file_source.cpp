/*
 * Reads a file being sent and compares its stamp with the announced one, on opening and at each
 * checkUnchanged. Reads go through one position that hashPrefix and read move on; the SourceFile
 * must outlive the FileSource, which keeps a reference.
 */
#include "tools/tolka-send/file_source.h"

#include "core/files.h"

namespace tolka::send {

namespace {

[[noreturn]] void cannotRead(const SourceFile& file, const std::error_code& error) {
  throw SourceError(file.path + ": " + error.message());
}

[[noreturn]] void changed(const SourceFile& file) {
  throw SourceError(file.path + ": changed while it was being sent");
}

}  // namespace

FileSource::FileSource(const SourceFile& file)
    : file_(file), source_(core::NativeFile::open(core::pathFromUtf8(file.path), core::NativeFile::Open::readFollowing)) {
  if (!source_.isOpen()) cannotRead(file, source_.error());
  checkUnchanged();
}

FileSource::~FileSource() = default;

FileStamp FileSource::stamp() const {
  const std::optional<core::FileInfo> info = source_.info();
  if (!info) cannotRead(file_, source_.error());
  return stampOf(*info);
}

void FileSource::checkUnchanged() const {
  if (stamp() != file_.stamp) changed(file_);
}

void FileSource::hashPrefix(std::int64_t bytes, core::Sha256& hasher, std::vector<char>& buffer) {
  while (bytes > 0) {
    // The last read is cut to what is left, so no byte past the prefix is hashed. The buffer must
    // not be empty, or the loop would never advance.
    const std::size_t n = read(buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(bytes, buffer.size())));
    hasher.add(buffer.data(), n);
    bytes -= static_cast<std::int64_t>(n);
  }
}

std::size_t FileSource::read(char* data, std::size_t size) {
  const std::optional<std::size_t> n = source_.readAt(data, size, position_);
  if (!n) cannotRead(file_, source_.error());
  // Asking for 0 bytes may rightly give 0, so only a real request counts.
  if (*n == 0 && size > 0) changed(file_);  // shorter than announced
  position_ += static_cast<std::int64_t>(*n);
  return *n;
}

}  // namespace tolka::send
