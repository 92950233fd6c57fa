#pragma once
// A request body as the JSON object every body must be.
#include <boost/json/object.hpp>

#include <optional>
#include <string_view>

namespace tolka::core {

// None for anything else: not JSON, not UTF-8, nested too deep, a number past the range of a
// double, or another kind of value.
std::optional<boost::json::object> parseJsonObject(std::string_view body);

}  // namespace tolka::core
