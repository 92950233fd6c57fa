// A transfer's folder as found on disk, where anyone who can write in the save folder can change
// its records: the manifest and the completions log before it (split at the first NUL byte; a
// fixed manifest when there is none) are read back into a transfer whose names stay plain names,
// folded into a manifest that reads back the same, or refused.
#include "core/files.h"
#include "core/transfer.h"
#include "tests/fuzz/check.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using namespace tolka::core;

// One folder for the whole run, in memory where the system has it.
const fs::path& folder() {
  static const fs::path path = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path made = base / ("tolka-fuzz-" + std::to_string(::getpid())) / "transfer-1";
    fs::create_directories(made);
    return made;
  }();
  return path;
}

constexpr std::string_view fixedManifest =
    R"({"deviceId":"phone-1","files":[{"id":"a","name":"a.bin","size":5},{"id":"b","name":"b.bin","size":4}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view manifest = split == std::string_view::npos ? fixedManifest : input.substr(0, split);
  const std::string_view log = split == std::string_view::npos ? input : input.substr(split + 1);
  const fs::path& dir = folder();
  writeFileAtomic(Transfer::manifestPathIn(dir), manifest);
  writeFileAtomic(Transfer::completionsPathIn(dir), log);
  try {
    const std::optional<Transfer> transfer = Transfer::load("transfer-1", dir, dir.parent_path() / "saved");
    FUZZ_CHECK(transfer.has_value());
    for (const TransferFile& file : transfer->files) {
      if (file.savedAs) FUZZ_CHECK(baseName(*file.savedAs) == *file.savedAs && *file.savedAs != "..");
      FUZZ_CHECK(!file.saving);
    }
    // Folded: the log is gone and the manifest holds every record.
    FUZZ_CHECK(!fs::exists(Transfer::completionsPathIn(dir)));
    FUZZ_CHECK(readFile(Transfer::manifestPathIn(dir)) == transfer->record());
  } catch (const FormatError&) {
  }
  return 0;
}
