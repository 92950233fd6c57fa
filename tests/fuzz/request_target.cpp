// A request target: its path segments and query parameters, percent-decoded.
#include "core/http/target.h"
#include "core/text.h"
#include "tests/fuzz/check.h"

#include <cstdint>

// Passes the raw input to the target functions; splitting into segments just has to return, while
// a parameter or decoded text that is present must be valid UTF-8, and an absent result is
// accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolka::core;
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  http::pathSegments(target);
  if (const auto offset = http::queryParameter(target, "offset")) FUZZ_CHECK(isValidUtf8(*offset));
  if (const auto wait = http::queryParameter(target, "wait")) FUZZ_CHECK(isValidUtf8(*wait));
  if (const auto decoded = http::percentDecode(target, true)) FUZZ_CHECK(isValidUtf8(*decoded));
  return 0;
}
