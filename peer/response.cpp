/*
 * Reads a received Response: header names match in any case, and malformed or non-object JSON
 * becomes a std::runtime_error.
 */
#include "peer/client.h"

#include <boost/json/parse.hpp>

namespace tolka::peer {

std::string Response::header(std::string_view name) const {
  auto found = headers.find(name);
  return found == headers.end() ? std::string() : std::string(found->value());
}

boost::json::object Response::json() const {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(body, ec);
  if (ec) throw std::runtime_error("response body is not JSON: " + ec.message());
  if (!value.is_object()) throw std::runtime_error("response body is not a JSON object");
  // Moves from the local value only, so body is untouched and json can be called again.
  return std::move(value.as_object());
}

}  // namespace tolka::peer
