/*
 * Builds the answers the endpoints share and sends them: sendJson() logs and absorbs a failed
 * send, while sendNoContent() passes its failures on to the caller.
 */
#include "core/receiver/replies.h"

#include "core/log.h"

#include <boost/beast/http/field.hpp>

#include <string>

namespace tolka::core {

namespace asio = boost::asio;

json::object reply(std::string_view key, json::value value) {
  json::object body;
  body[key] = std::move(value);
  return body;
}

// Returned, not thrown: the caller chooses where to throw it.
HttpError cancelledOnComputer() { return HttpError(410, "cancelled", "Cancelled on the computer"); }

asio::awaitable<void> sendJson(http::Request& request, int status, const json::object& body) {
  // With a head already sent, an error body written now would land inside the answer the phone is
  // reading.
  if (request.responseStarted()) co_return;
  boost::beast::http::fields headers;
  headers.set(boost::beast::http::field::content_type, "application/json; charset=utf-8");
  try {
    const std::string text = json::serialize(body);
    co_await request.respond(status, headers, text, status < 400);
  } catch (...) {
    // The phone went away; there is no one left to tell.
    logAbsorbed(LogArea::service, "Answering " + std::string(request.method()) + " " + std::string(request.target()));
  }
}

asio::awaitable<void> sendNoContent(http::Request& request) {
  const boost::beast::http::fields noHeaders;
  co_await request.respond(204, noHeaders, {});
}

}  // namespace tolka::core
