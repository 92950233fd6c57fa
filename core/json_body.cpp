#include "core/json_body.h"

#include <boost/json/parse.hpp>

namespace tolka::core {

std::optional<boost::json::object> parseJsonObject(std::string_view body) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(body, ec);
  if (ec || !value.is_object()) return std::nullopt;
  return std::move(value.get_object());
}

}  // namespace tolka::core
