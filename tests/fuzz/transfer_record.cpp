// A "manifest.json" as found on disk, where anyone who can write in the save folder can change
// it: it either reads back as a transfer whose names stay plain names, or is refused.
#include "core/files.h"
#include "core/transfer.h"
#include "tests/fuzz/check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolka::core;
  try {
    const Transfer transfer = Transfer::parseRecord(
        "transfer-1", "/partial/transfer-1", std::string_view(reinterpret_cast<const char*>(data), size));
    for (const TransferFile& file : transfer.files) {
      if (file.savedAs) FUZZ_CHECK(baseName(*file.savedAs) == *file.savedAs && *file.savedAs != "..");
      FUZZ_CHECK(transfer.partFile(file).parent_path() == transfer.dir);
    }
    const Transfer again = Transfer::parseRecord(transfer.id, transfer.dir, transfer.record());
    FUZZ_CHECK(again.record() == transfer.record());
  } catch (const FormatError&) {
  }
  return 0;
}
