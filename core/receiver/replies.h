#pragma once
// Answers the endpoints of the service give, the same from every part.
#include "core/http/server.h"
#include "core/protocol.h"

#include <boost/asio/awaitable.hpp>

#include <string_view>

namespace tolka::core {

// A reply of one member. (Braced JSON built inside a coroutine trips GCC 12, so replies are made
// by plain functions.)
json::object reply(std::string_view key, json::value value);
inline json::object reply(std::string_view key, std::string_view text) { return reply(key, json::value(text)); }

// 410 "cancelled": the transfer was cancelled on the computer.
HttpError cancelledOnComputer();

// Answers with a JSON body, unless an answer has begun already; a phone gone meanwhile is logged.
boost::asio::awaitable<void> sendJson(http::Request& request, int status, const json::object& body);
boost::asio::awaitable<void> sendNoContent(http::Request& request);

}  // namespace tolka::core
