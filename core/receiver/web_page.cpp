#include "core/receiver/web_page.h"

#include "core/text.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/fields.hpp>

#include <map>

namespace tolka::core {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

// The page loads only its own files and talks only to this service. hash-wasm compiles its
// WebAssembly from bytes, hence 'wasm-unsafe-eval'; photos are previewed from blob: addresses.
constexpr std::string_view contentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' blob:; "
    "connect-src 'self'; worker-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";
constexpr std::string_view pagePath = "/web/";

// What every answer on these paths carries.
bhttp::fields pageHeaders(std::string_view cacheControl) {
  bhttp::fields headers;
  headers.set("Content-Security-Policy", contentSecurityPolicy);
  headers.set("X-Content-Type-Options", "nosniff");
  headers.set("Referrer-Policy", "no-referrer");
  headers.set(bhttp::field::cache_control, cacheControl);
  return headers;
}

// If-None-Match names the file's ETag: a list of tags, each maybe weak ("W/"), or "*".
bool alreadyHeld(std::string_view ifNoneMatch, std::string_view etag) {
  for (std::size_t start = 0; start <= ifNoneMatch.size();) {
    std::size_t end = ifNoneMatch.find(',', start);
    if (end == std::string_view::npos) end = ifNoneMatch.size();
    std::string_view tag = trimWhiteSpace(ifNoneMatch.substr(start, end - start));
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
    start = end + 1;
  }
  return false;
}

asio::awaitable<void> sendFile(http::Request& request, const WebFile& file) {
  bhttp::fields headers = pageHeaders(file.immutable ? "public, max-age=31536000, immutable" : "no-cache");
  headers.set(bhttp::field::etag, file.etag);
  if (alreadyHeld(request.header("If-None-Match"), file.etag)) {
    co_await request.respond(304, headers, {});
    co_return;
  }
  headers.set(bhttp::field::content_type, file.contentType);
  co_await request.respond(200, headers, file.bytes);
}

asio::awaitable<void> redirectToPage(http::Request& request) {
  bhttp::fields headers = pageHeaders("no-cache");
  headers.set(bhttp::field::location, pagePath);
  co_await request.respond(302, headers, {});
}

asio::awaitable<void> sendNotFound(http::Request& request) {
  bhttp::fields headers = pageHeaders("no-cache");
  headers.set(bhttp::field::content_type, "text/plain; charset=utf-8");
  co_await request.respond(404, headers, "No such page\n", false);
}

}  // namespace

const WebFile* findWebFile(std::string_view path) {
  static const std::map<std::string_view, const WebFile*> byPath = [] {
    std::map<std::string_view, const WebFile*> files;
    for (const WebFile& file : webFiles()) files.emplace(file.path, &file);
    return files;
  }();
  const auto found = byPath.find(path);
  return found == byPath.end() ? nullptr : found->second;
}

asio::awaitable<bool> serveWebPage(http::Request& request, const std::vector<std::string>& segments) {
  // Other methods keep the protocol's rules: without a token they are refused.
  if (request.method() != "GET" || segments.empty()) co_return false;
  if (segments.size() == 1 && (segments[0].empty() || segments[0] == "web")) {
    co_await redirectToPage(request);
    co_return true;
  }
  if (segments[0] != "web") co_return false;
  // Only the exact names of the build are files: nothing deeper, nothing resolved.
  const WebFile* file = segments.size() == 2 ? findWebFile(std::string(pagePath) + segments[1]) : nullptr;
  if (file) {
    co_await sendFile(request, *file);
  } else {
    co_await sendNotFound(request);
  }
  co_return true;
}

}  // namespace tolka::core
