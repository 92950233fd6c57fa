// The JSON files the program keeps (settings, paired phones), as a local user or a damaged disk
// could leave them: read without crashing, and what is read writes back to a form that reads the
// same again. (The outbox's files are left out: clang 14 cannot build its coroutine with
// AddressSanitizer.)
#include "core/device_store.h"
#include "core/json_text.h"
#include "desktop/settings.h"
#include "tests/fuzz/check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

// The input as a file with a path, without touching the disk.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("stored", MFD_CLOEXEC)) {
    FUZZ_CHECK(fd_ >= 0);
    for (std::size_t done = 0; done < size;) {
      const ssize_t wrote = ::write(fd_, data + done, size - done);
      FUZZ_CHECK(wrote > 0);
      done += static_cast<std::size_t>(wrote);
    }
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

template <class Record>
void checkRewritesStably(const Record& record) {
  const tolka::core::json::object written = record.toJson();
  const tolka::core::json::object rewritten = Record::fromJson(written).toJson();
  FUZZ_CHECK(rewritten == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolka;
  const MemoryFile file(data, size);

  // Settings never fail to load: whatever is wrong gives the defaults.
  const desktop::Settings settings = desktop::Settings::load(file.path(), "/fallback");
  FUZZ_CHECK(!settings.saveDir.empty());

  try {
    for (const core::PairedDevice& device : core::PairedDeviceStore::load(file.path()).devices()) {
      checkRewritesStably(device);
    }
  } catch (const core::FormatError&) {
  }
  return 0;
}
