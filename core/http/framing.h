#pragma once
// How a request's body is framed on the wire.
#include <boost/beast/http/fields.hpp>

namespace tolka::core::http {

// Whether the body comes as it is (by Content-Length, or none) or chunked. Under any other
// transfer coding (gzip, or chunked after one) a handler would read something other than what
// was sent, so such a request is refused.
bool plainFraming(const boost::beast::http::fields& fields);

}  // namespace tolka::core::http
