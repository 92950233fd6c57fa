// The Range header of a download: only "bytes=N-" is served, and N is exactly what was written.
#include "core/http/range.h"
#include "tests/fuzz/check.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolka::core;
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int64_t> start = http::rangeStart(header);
  if (!start) return 0;
  FUZZ_CHECK(*start >= 0);
  FUZZ_CHECK(header.find("bytes=") != std::string_view::npos);
  FUZZ_CHECK(http::rangeStart("bytes=" + std::to_string(*start) + "-") == start);
  return 0;
}
