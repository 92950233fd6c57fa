#include "core/http/framing.h"

#include <boost/beast/core/string.hpp>

namespace tolka::core::http {

bool plainFraming(const boost::beast::http::fields& fields) {
  namespace bhttp = boost::beast::http;
  const std::size_t codings = fields.count(bhttp::field::transfer_encoding);
  return codings == 0 || (codings == 1 && boost::beast::iequals(fields[bhttp::field::transfer_encoding], "chunked"));
}

}  // namespace tolka::core::http
