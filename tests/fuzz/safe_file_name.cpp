// A file name as a phone announces it (JSON strings are valid UTF-8): whatever it holds, the
// safe name stays inside the save folder and fits the file system.
#include "core/safe_names.h"
#include "core/text.h"
#include "tests/fuzz/check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolka::core;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (!isValidUtf8(name)) return 0;
  const NameParts parts = splitExtension(name);
  FUZZ_CHECK(parts.stem + parts.extension == name);

  const std::string safe = safeFileName(name);
  FUZZ_CHECK(!safe.empty());
  FUZZ_CHECK(isValidUtf8(safe));
  FUZZ_CHECK(safe != "." && safe != "..");
  FUZZ_CHECK(safe.find_first_of("/\\<>:\"|?*") == std::string::npos);
  for (const char c : safe) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  FUZZ_CHECK(utf16Length(safe) <= 200);
  FUZZ_CHECK(safe.size() + 8 <= 255);  // " (10000)" still fits
  FUZZ_CHECK(safe.back() != '.' && safe.back() != ' ');
  return 0;
}
