#pragma once
// A property every input must keep; a broken one stops the fuzzer with this input saved.
#include "core/json_body.h"
#include "core/protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                             \
    }                                                                           \
  } while (false)

// The input as a request body: a JSON object, or none as the service would refuse it.
inline std::optional<tolka::core::json::object> jsonObjectOf(const std::uint8_t* data, std::size_t size) {
  return tolka::core::parseJsonObject(std::string_view(reinterpret_cast<const char*>(data), size));
}
