#pragma once
// A property every input must keep; a broken one stops the fuzzer with this input saved.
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

// The input as a JSON object, the shape every request body must have; none for anything else.
inline std::optional<tolka::core::json::object> jsonObjectOf(const std::uint8_t* data, std::size_t size) {
  boost::system::error_code ec;
  tolka::core::json::value value =
      tolka::core::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), ec);
  if (ec || !value.is_object()) return std::nullopt;
  return std::move(value.get_object());
}
