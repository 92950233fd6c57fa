/*
 * Runs the HTTPS service that phones talk to: it opens a port, and passes each request through
 * handle, which turns failures into JSON errors, and route, which picks the handler. Two endpoints
 * and the web page are answered without a token; past them a request must authenticate, is listed
 * as served for its phone while it runs, and is matched against a table of patterns. start must
 * succeed before port can answer, and stop ends uploads and saves in a fixed order around the
 * closing of the server.
 */
#include "core/receiver.h"

#include "core/files.h"
#include "core/http/target.h"
#include "core/json_body.h"
#include "core/log.h"
#include "core/text.h"
#include "core/web_page.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace tolka::core {

namespace asio = boost::asio;

namespace {

constexpr std::size_t maxJsonBody = 1024 * 1024;
// Before authentication only a pairing request has a body, and it needs a few hundred bytes.
constexpr std::size_t maxUnauthenticatedJsonBody = 16 * 1024;

// A new endpoint needs a value here, a row in patterns (and its array size raised) and a case in
// route's switch.
enum class Endpoint { manifest, cancel, upload, complete, offers, serve, delivered, declined };

// The authenticated endpoints in matching order; "*" is a variable segment.
struct Pattern {
  std::string_view method;
  std::vector<std::string_view> segments;
  Endpoint endpoint;
};

// No two rows match the same request: they differ in method, in segment count or in a fixed word.
// The number of "*" segments in a row decides how many variables route may index, so at[1] is
// valid only for rows with two.
const std::array<Pattern, 8>& patterns() {
  static const std::array<Pattern, 8> table{{
      {"PUT", {"v1", "transfers", "*"}, Endpoint::manifest},
      {"DELETE", {"v1", "transfers", "*"}, Endpoint::cancel},
      {"PUT", {"v1", "transfers", "*", "files", "*"}, Endpoint::upload},
      {"POST", {"v1", "transfers", "*", "files", "*", "complete"}, Endpoint::complete},
      {"GET", {"v1", "outbox"}, Endpoint::offers},
      {"GET", {"v1", "outbox", "*", "files", "*"}, Endpoint::serve},
      {"POST", {"v1", "outbox", "*", "files", "*", "done"}, Endpoint::delivered},
      {"DELETE", {"v1", "outbox", "*"}, Endpoint::declined},
  }};
  return table;
}

struct Match {
  Endpoint endpoint;
  std::vector<std::string> variables;
};

// Collects the segments standing at "*", in path order: PUT with v1, transfers, a, files, b gives
// upload with {"a", "b"}. None when no row fits.
std::optional<Match> match(std::string_view method, const std::vector<std::string>& segments) {
  for (const Pattern& pattern : patterns()) {
    // Equal segment counts are what make indexing both lists with one i valid below.
    if (pattern.method != method || pattern.segments.size() != segments.size()) continue;
    Match found{pattern.endpoint, {}};
    bool equal = true;
    for (std::size_t i = 0; i < segments.size() && equal; ++i) {
      if (pattern.segments[i] == "*") {
        found.variables.push_back(segments[i]);
      } else {
        equal = pattern.segments[i] == segments[i];
      }
    }
    if (equal) return found;
  }
  return std::nullopt;
}

bool isExactly(const std::vector<std::string>& segments, std::string_view first, std::string_view second) {
  return segments.size() == 2 && segments[0] == first && segments[1] == second;
}

HttpError noSuchEndpoint() { return HttpError(404, "not_found", "No such endpoint"); }

// The test that lets every key through, for abortUploads and settleSaves when nothing is to be
// spared.
const std::function<bool(const std::string&)> everyUpload = [](const std::string&) { return true; };

// A request listed as served for its phone while it runs.
class Serving {
 public:
  using Map = std::multimap<std::string, http::Request*, std::less<>>;
  // Takes over an entry already in the map. A multimap iterator stays valid while other requests
  // add and remove theirs, so the destructor erases exactly this request, even when the phone has
  // several running.
  Serving(Map& map, Map::iterator entry) : map_(map), entry_(entry) {}
  ~Serving() { map_.erase(entry_); }
  // A copy would erase the same entry a second time.
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

 private:
  Map& map_;
  Map::iterator entry_;
};

// One line per request: what was asked, the answer, how long it took and from where.
class RequestLog {
 public:
  explicit RequestLog(const http::Request& request)
      : request_(request), method_(request.method()), target_(request.target()) {}
  // Writes the line on destruction, so it covers every way out of handle. A status of 0 means that
  // no answer was begun; it is logged as "no answer" and, like 500 and above, as a warning.
  ~RequestLog() {
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_);
    const int status = request_.status();
    logger(LogArea::service)
        .log(status >= 500 || status == 0 ? spdlog::level::warn : spdlog::level::info, "{} {} {}{}{} {:.1f} ms from {}",
             method_, target_, status == 0 ? std::string("no answer") : std::to_string(status),
             error.empty() ? "" : " ", error, took.count(), request_.remoteAddress());
  }
  std::string error;  // the error code answered, if any

 private:
  const http::Request& request_;
  std::string method_;
  std::string target_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace

TolkaReceiver::TolkaReceiver(asio::any_io_executor executor,
                             std::optional<asio::ip::address> bindAddress,
                             ApprovePairing approvePairing, PairedDeviceStore store,
                             ReceiverIdentity identity, std::string name,
                             std::filesystem::path outboxDir, std::filesystem::path saveDir,
                             ReceiverOptions options)
    : identity(std::move(identity)),
      store(std::move(store)),
      name(std::move(name)),
      executor_(executor),
      approvePairing_(std::move(approvePairing)),
      options_(options),
      bindAddress_(bindAddress),
      saveDir_(std::move(saveDir)),
      events_(executor),
      outbox_(std::move(outboxDir)),
      offersAnswered_(executor) {
  // The subscription is declared after events_ and transferLog_, so it is destroyed before both
  // and the callback cannot outlive the log it writes to.
  logged_ = events_.subscribe([this](const ReceiverEvent& event) { transferLog_(event); });
}

TolkaReceiver::~TolkaReceiver() = default;

asio::awaitable<void> TolkaReceiver::start() {
  outbox_.load([this](const std::string& deviceId) { return store.byId(deviceId).has_value(); });
  auto context = std::make_shared<asio::ssl::context>(identity.serverContext());
  std::vector<asio::ip::address> addresses;
  if (bindAddress_) {
    addresses.push_back(*bindAddress_);
  } else {
    // The search in start ends at the first endpoint that opens, so the IPv4 wildcard is tried
    // only when the IPv6 one fails on the same port.
    addresses.push_back(asio::ip::address_v6::any());
    addresses.push_back(asio::ip::address_v4::any());
  }
  const auto handler = [this](http::Request& request) { return handle(request); };
  // With a fallback of 41000 the order is 52530, 41000, 0; port 0 lets the system choose a free
  // one. Each port is tried on every address before the next port.
  std::vector<std::uint16_t> ports{options_.preferredPort};
  if (options_.fallbackPort != 0) ports.push_back(options_.fallbackPort);
  ports.push_back(0);
  for (const std::uint16_t port : ports) {
    for (const auto& address : addresses) {
      try {
        server_ = std::make_unique<http::Server>(executor_, context, http::tcp::endpoint(address, port),
                                                 handler, options_.limits);
      } catch (const boost::system::system_error&) {
        continue;  // taken, or no such address family here: try the next candidate
      }
      // Outside the try: a failure here is thrown to the caller and not taken for an occupied
      // port.
      server_->start();
      cleanupTimer_ = std::make_unique<asio::steady_timer>(executor_);
      asio::co_spawn(executor_, cleanUpEveryInterval(), asio::detached);
      co_return;
    }
  }
  throw SocketError("Could not open a network port");
}

// stopping_ is set before wakeAll, so that woken offers requests find it set and do not wait
// again. They get to answer while the server is still open. Saves are settled after the close, and
// resetting server_ makes port throw again. The null checks let stop run after a start that
// failed.
asio::awaitable<void> TolkaReceiver::stop() {
  if (cleanupTimer_) cleanupTimer_->cancel();
  stopping_ = true;
  outbox_.wakeAll();
  co_await letOffersAnswer();
  co_await abortUploads(everyUpload);
  if (server_) co_await server_->close();
  co_await settleSaves(everyUpload);
  server_.reset();
}

std::uint16_t TolkaReceiver::port() const {
  if (!server_) throw StateError("Receiver is not running");
  return server_->port();
}

asio::awaitable<void> TolkaReceiver::setSaveDir(std::filesystem::path folder) {
  co_await abortUploads(everyUpload);
  // Marked before the next wait, so that requests still holding a transfer can notice that it is
  // gone once they resume.
  for (auto& [id, transfer] : transfers_) transfer->gone = true;
  co_await settleSaves(everyUpload);  // those already moving finish in the old folder
  transfers_.clear();
  unfinished_.clear();
  digests_.clear();
  // Changed last, because partialRoot is derived from it and the saves settled above still belong
  // to the old folder.
  saveDir_ = std::move(folder);
}

asio::awaitable<void> TolkaReceiver::handle(http::Request& request) {
  RequestLog logged(request);
  int status = 500;
  json::object body;
  // A catch block cannot contain co_await, so the handlers only prepare status and body, and the
  // answer is sent after them. Success leaves through co_return, so what follows the try runs for
  // failures alone.
  try {
    co_await route(request);
    co_return;
  } catch (const HttpError& e) {
    status = e.status;
    body = {{"error", e.code}, {"message", e.what()}};
    // insert leaves an existing key alone, so extra members cannot replace "error" or "message".
    for (const auto& member : e.extra) body.insert(member);
  } catch (const FormatError& e) {
    status = 400;
    body = {{"error", "bad_request"}, {"message", e.what()}};
  } catch (const std::system_error& e) {
    if (isDiskFull(e.code())) {
      status = 507;
      body = {{"error", "insufficient_storage"}, {"message", "The computer's disk is full"}};
    } else {
      body = {{"error", "internal"}, {"message", e.what()}};
    }
  } catch (const std::exception& e) {
    // Boost's own system_error lands here too, since it derives from std::runtime_error and not
    // from std::system_error. The status stays 500.
    body = {{"error", "internal"}, {"message", e.what()}};
  } catch (...) {
    body = {{"error", "internal"}, {"message", "Unknown failure"}};
  }
  logged.error = body.at("error").as_string();
  // Said in words as well as in the request's line: the one at the computer has to act.
  if (status == 507) {
    logger(LogArea::transfers).warn("The disk of the save folder {} is full: a phone's files wait until space is freed",
                                    saveDir_.string());
  }
  co_await sendJson(request, status, body);
}

asio::awaitable<void> TolkaReceiver::route(http::Request& request) {
  const std::vector<std::string> segments = http::pathSegments(request.target());
  const std::string_view method = request.method();
  if (method == "GET" && isExactly(segments, "v1", "info")) {
    json::object info = receiverInfo();
    info["protocol"] = 1;
    co_await sendJson(request, 200, info);
    co_return;
  }
  if (method == "POST" && isExactly(segments, "v1", "pair")) {
    co_await pair(request);
    co_return;
  }
  // The phone page needs no token: it is how a browser comes to pair. Its connections stay
  // strangers' for the limits.
  if (co_await serveWebPage(request, segments)) co_return;

  // Throws 401 when there is no valid token, before the path is matched: a stranger asking for an
  // unknown path gets 401, not 404. The device is a copy in this coroutine's frame, so the
  // handlers' references to it hold even if the phone is unpaired meanwhile.
  const PairedDevice device = authenticate(request);
  // Raises readJson's limit from 16 KiB to 1 MiB for this request.
  request.markAuthenticated();
  const Serving serving(serving_, serving_.emplace(device.id, &request));
  // Checked before matching, so a cancelled id answers 410 on any path below it. DELETE is let
  // through to its handler. This covers only transfers cancelled before the request came;
  // stillWanted is for those cancelled while it waits.
  if (segments.size() >= 3 && segments[0] == "v1" && segments[1] == "transfers" &&
      method != "DELETE" && cancelled_.contains(segments[2])) {
    throw cancelledOnComputer();
  }
  const std::optional<Match> found = match(method, segments);
  if (!found) throw noSuchEndpoint();
  const std::vector<std::string>& at = found->variables;
  switch (found->endpoint) {
    case Endpoint::manifest:
      co_await putManifest(request, device, at[0]);
      break;
    case Endpoint::cancel:
      co_await cancel(request, device, at[0]);
      break;
    case Endpoint::upload:
      co_await upload(request, device, at[0], at[1]);
      break;
    case Endpoint::complete:
      co_await complete(request, device, at[0], at[1]);
      break;
    case Endpoint::offers:
      co_await offers(request, device);
      break;
    case Endpoint::serve:
      co_await serve(request, device, at[0], at[1]);
      break;
    case Endpoint::delivered:
      co_await delivered(request, device, at[0], at[1]);
      break;
    case Endpoint::declined:
      co_await declined(request, device, at[0]);
      break;
  }
}

// A missing header, another scheme and an unknown token all end in the same 401. The scheme is
// compared with exact case.
PairedDevice TolkaReceiver::authenticate(const http::Request& request) const {
  static constexpr std::string_view scheme = "Bearer ";
  const std::string_view value = request.header("Authorization");
  if (value.starts_with(scheme)) {
    if (auto device = store.byToken(std::string(trimWhiteSpace(value.substr(scheme.size()))))) {
      return *device;
    }
  }
  throw HttpError(401, "unauthorized", "This device is not paired");
}

// Reads until readBody returns 0. The limit is checked after each chunk, so the buffer never grows
// beyond the limit plus 16 KiB: before authentication 16,384 bytes pass and 16,385 are refused.
asio::awaitable<json::object> TolkaReceiver::readJson(http::Request& request) {
  static constexpr std::size_t chunk = 16 * 1024;
  const std::size_t limit = request.authenticated() ? maxJsonBody : maxUnauthenticatedJsonBody;
  std::string body;
  for (;;) {
    const std::size_t held = body.size();
    // Grows by a whole chunk for the read, then shrinks to what arrived. The address is taken anew
    // each round because resize may move the string.
    body.resize(held + chunk);
    const std::size_t got = co_await request.readBody(asio::buffer(body.data() + held, chunk));
    body.resize(held + got);
    if (body.size() > limit) throw HttpError(400, "bad_request", "Body too large");
    if (got == 0) break;
  }
  std::optional<json::object> object = parseJsonObject(body);
  if (!object) throw HttpError(400, "bad_request", "Body must be a JSON object");
  co_return std::move(*object);
}

HttpError TolkaReceiver::cancelledOnComputer() { return HttpError(410, "cancelled", "Cancelled on the computer"); }

json::object TolkaReceiver::reply(std::string_view key, json::value value) {
  json::object body;
  body[key] = std::move(value);
  return body;
}

asio::awaitable<void> TolkaReceiver::sendNoContent(http::Request& request) {
  const boost::beast::http::fields noHeaders;
  co_await request.respond(204, noHeaders, {});
}

json::object TolkaReceiver::receiverInfo() const {
  json::object info = reply("id", identity.id);
  info["name"] = name;
  return info;
}

// Does nothing once a response has begun, as when a download fails halfway: a second status line
// would corrupt it.
asio::awaitable<void> TolkaReceiver::sendJson(http::Request& request, int status, const json::object& body) {
  if (request.responseStarted()) co_return;
  boost::beast::http::fields headers;
  headers.set(boost::beast::http::field::content_type, "application/json; charset=utf-8");
  // Swallowing the failure here also keeps handle from trying to send an error answer for an
  // answer that could not be sent.
  try {
    const std::string text = json::serialize(body);
    co_await request.respond(status, headers, text, status < 400);
  } catch (...) {
    // The phone went away; there is no one left to tell.
  }
}

}  // namespace tolka::core
