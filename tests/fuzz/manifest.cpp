// A manifest body as a phone sends it: the parser accepts only what the rest relies on.
#include "core/protocol.h"
#include "core/safe_names.h"
#include "core/text.h"
#include "tests/fuzz/check.h"

#include <cstdint>
#include <set>

// Feeds the input, if it is a JSON object, to parseManifest and checks what comes out; a
// FormatError counts as a proper refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolka::core;
  const std::optional<json::object> object = jsonObjectOf(data, size);
  if (!object) return 0;
  try {
    const std::vector<FileEntry> entries = parseManifest(*object);
    FUZZ_CHECK(!entries.empty() && entries.size() <= 10000);
    std::set<std::string> ids;
    for (const FileEntry& entry : entries) {
      FUZZ_CHECK(isValidFileId(entry.id));
      // insert reports false for an id already in the set, so two entries with one id stop the
      // run.
      FUZZ_CHECK(ids.insert(entry.id).second);
      FUZZ_CHECK(entry.size >= 0);
      const std::size_t units = utf16Length(entry.name);
      FUZZ_CHECK(units >= 1 && units <= 1024);
      FUZZ_CHECK(!safeFileName(entry.name).empty());
      // An entry must survive being written to JSON and read back.
      FUZZ_CHECK(FileEntry::fromJson(entry.toJson()).sameAs(entry));
    }
  } catch (const FormatError&) {
  }
  return 0;
}
