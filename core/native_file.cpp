/*
 * Gives a moved file's handle to one object: exchange leaves closed in the source, and assignment
 * closes the target's old handle first.
 */
#include "core/native_file.h"

#include <utility>

namespace tolka::core {

NativeFile::NativeFile(NativeFile&& other) noexcept
    : native_(std::exchange(other.native_, closed)), error_(other.error_) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, closed);
    error_ = other.error_;
  }
  return *this;
}

NativeFile::~NativeFile() { close(); }

}  // namespace tolka::core
