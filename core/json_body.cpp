#include "core/json_body.h"

#include <boost/json/parse.hpp>

#include <cmath>

namespace tolka::core {

namespace {

// A number past the range of a double reads as infinity, which JSON cannot write back.
bool allFinite(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::double_: return std::isfinite(value.get_double());
    case boost::json::kind::array:
      for (const boost::json::value& item : value.get_array()) {
        if (!allFinite(item)) return false;
      }
      return true;
    case boost::json::kind::object:
      for (const auto& member : value.get_object()) {
        if (!allFinite(member.value())) return false;
      }
      return true;
    default: return true;
  }
}

}  // namespace

std::optional<boost::json::object> parseJsonObject(std::string_view body) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(body, ec);
  if (ec || !value.is_object() || !allFinite(value)) return std::nullopt;
  return std::move(value.get_object());
}

}  // namespace tolka::core
