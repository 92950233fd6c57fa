// Any bytes as a request body: refused, or an object that reads back with the same members once
// written (numbers past double precision may come back rounded, so values are not compared).
#include "core/json_body.h"
#include "core/protocol.h"
#include "tests/fuzz/check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolka::core;
  const std::optional<json::object> object = jsonObjectOf(data, size);
  if (!object) return 0;
  const std::optional<json::object> again = parseJsonObject(json::serialize(*object));
  FUZZ_CHECK(again && again->size() == object->size());
  for (const auto& member : *object) FUZZ_CHECK(again->contains(member.key()));
  return 0;
}
