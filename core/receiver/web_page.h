#pragma once
// The phone page's routes: GET /, /web and /web/… are answered from the embedded files, without
// a token, so that any phone's browser can open the page. Every other request is left to the
// protocol's routing.
#include "core/http/server.h"
#include "core/web_files.h"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tolka::core {

// The embedded file served at path ("/web/", "/web/app.0123456789ab.js"); null when none is.
const WebFile* findWebFile(std::string_view path);

// Answers the request when it is one of the page's (segments as the router split its path) and
// says so; false leaves it to the caller, untouched.
boost::asio::awaitable<bool> serveWebPage(http::Request& request, const std::vector<std::string>& segments);

}  // namespace tolka::core
