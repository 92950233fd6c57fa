// Requests as they come in: the endpoint table, authentication, the one place where a failure
// becomes the answer's JSON error, and the endpoints' HTTP ends (their bodies and answers) over
// the parts that do the work.
#include "core/receiver/receiver.h"

#include "core/files.h"
#include "core/http/target.h"
#include "core/json_body.h"
#include "core/log.h"
#include "core/receiver/replies.h"
#include "core/receiver/web_page.h"
#include "core/text.h"

#include <boost/beast/http/field.hpp>

#include <string_view>
#include <vector>

namespace tolka::core {

namespace asio = boost::asio;

namespace {

// Applies once route has marked the request authenticated; readJson chooses between the two
// limits.
constexpr std::size_t maxJsonBody = 1024 * 1024;
// Before authentication only a pairing request has a body, and it needs a few hundred bytes.
constexpr std::size_t maxUnauthenticatedJsonBody = 16 * 1024;


// The size is compared first, so a shorter path is never indexed past its end and a longer one
// such as /v1/info/x does not match.
bool isExactly(const std::vector<std::string>& segments, std::string_view first, std::string_view second) {
  return segments.size() == 2 && segments[0] == first && segments[1] == second;
}

HttpError noSuchEndpoint() { return HttpError(404, "not_found", "No such endpoint"); }

// A request listed as served for its phone while it runs.
class Serving {
 public:
  using Map = std::multimap<std::string, http::Request*, std::less<>>;
  // Takes an entry already inserted. The map is a multimap because one phone may have several
  // requests running, and erasing by iterator removes just this one of them. Other insertions and
  // erasures leave the iterator valid.
  Serving(Map& map, Map::iterator entry) : map_(map), entry_(entry) {}
  // Also runs when the handler throws, so the map does not keep a pointer to a request that has
  // ended.
  ~Serving() { map_.erase(entry_); }
  // A copy would erase the same entry a second time.
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

 private:
  Map& map_;
  Map::iterator entry_;
};

// The requests a backup makes by the ten thousand (each file's upload and completion) and those
// of phones that poll their outbox: when they succeed, the transfer log says it in summary.
bool isRoutine(std::string_view target, int status) {
  // The target still carries its query, hence prefixes and not whole paths. A 200 for PUT
  // /v1/transfers/T/files/F is routine; a 200 for PUT /v1/transfers/T has no "/files/" in it and
  // is not.
  return status >= 200 && status < 300 &&
         (target.starts_with("/v1/outbox") ||
          (target.starts_with("/v1/transfers/") && target.find("/files/") != std::string_view::npos));
}

// One line per request: what was asked, the answer, how long it took and from where.
class RequestLog {
 public:
  explicit RequestLog(const http::Request& request)
      : request_(request), method_(request.method()), target_(request.target()) {}
  // The line is written on destruction, whichever way the request ended. Status and remote address
  // are read from the request only now, so it must outlive this object.
  ~RequestLog() {
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_);
    const int status = request_.status();
    // A status of 0 means no answer was given and ranks with the 5xx ones. So 507 logs as a
    // warning, 404 as info even under /v1/outbox, and 204 there as debug.
    const auto level = status >= 500 || status == 0 ? spdlog::level::warn
                       : isRoutine(target_, status)  ? spdlog::level::debug
                                                     : spdlog::level::info;
    logger(LogArea::service)
        .log(level, "{} {} {}{}{}{} {:.1f} ms from {}",
             method_, target_, status == 0 ? std::string("no answer") : std::to_string(status),
             error.empty() ? "" : " ", error, cause.empty() ? "" : " (" + cause + ")", took.count(),
             request_.remoteAddress());
  }
  std::string error;  // the error code answered, if any
  std::string cause;  // what went wrong on our side: the message of a 5xx answer

 private:
  const http::Request& request_;
  std::string method_;
  std::string target_;
  // A steady clock, so that setting the computer's time does not distort the duration.
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};


// An upload's body as the request brings it.
class RequestBody final : public UploadBody {
 public:
  explicit RequestBody(http::Request& request) : request_(request) {}
  asio::awaitable<std::size_t> read(asio::mutable_buffer buffer) override { return request_.readBody(buffer); }
  // Called from another request's coroutine: IncomingTransfers::abortUpload uses it to end a read
  // this upload may be waiting in, then waits until the upload has finished.
  void cancel() override { request_.cancelRead(); }

 private:
  http::Request& request_;
};

// A part's answer as the request's response.
class RequestAnswer final : public PhoneAnswer {
 public:
  explicit RequestAnswer(http::Request& request) : request_(request) {}
  asio::awaitable<void> jsonBody(int status, const json::object& body) override { return sendJson(request_, status, body); }
  asio::awaitable<void> begin(int status, std::optional<std::string> contentRange, std::uint64_t length) override {
    boost::beast::http::fields headers;
    headers.set(boost::beast::http::field::content_type, "application/octet-stream");
    if (contentRange) headers.set(boost::beast::http::field::content_range, *contentRange);
    co_await request_.beginResponse(status, headers, length);
  }
  asio::awaitable<void> write(asio::const_buffer bytes) override { return request_.writeBody(bytes); }

 private:
  http::Request& request_;
};

}  // namespace

// An endpoint of paired phones: its method and path ("*" a variable segment) and its handler.
struct TolkaReceiver::Route {
  // Views of the string literals in routes(), which live as long as the program; a view of a
  // temporary string would dangle.
  std::string_view method;
  std::vector<std::string_view> segments;
  Endpoint endpoint;

  // The variable segments when the request is this route's.
  std::optional<std::vector<std::string>> match(std::string_view requestMethod,
                                                const std::vector<std::string>& requestSegments) const {
    // Equal counts make "*" stand for exactly one segment, never for none or several.
    if (method != requestMethod || segments.size() != requestSegments.size()) return std::nullopt;
    std::vector<std::string> variables;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (segments[i] == "*") {
        // Collected in path order: /v1/transfers/T/files/F gives {"T", "F"}, which the handler
        // reads as at[0] and at[1].
        variables.push_back(requestSegments[i]);
      } else if (segments[i] != requestSegments[i]) {
        return std::nullopt;
      }
    }
    // May be empty and still be a match, as for GET /v1/outbox; callers must test the optional,
    // not the vector.
    return variables;
  }
};

// In matching order.
const std::vector<TolkaReceiver::Route>& TolkaReceiver::routes() {
  // The number of "*" in a row must cover the indexes its handler uses: upload reads at[1] without
  // checking, so its row needs two.
  static const std::vector<Route> table{
      {"PUT", {"v1", "transfers", "*"}, &TolkaReceiver::putManifest},
      {"DELETE", {"v1", "transfers", "*"}, &TolkaReceiver::cancel},
      {"PUT", {"v1", "transfers", "*", "files", "*"}, &TolkaReceiver::upload},
      {"POST", {"v1", "transfers", "*", "files", "*", "complete"}, &TolkaReceiver::complete},
      {"GET", {"v1", "outbox"}, &TolkaReceiver::offers},
      {"GET", {"v1", "outbox", "*", "files", "*"}, &TolkaReceiver::serve},
      {"POST", {"v1", "outbox", "*", "files", "*", "done"}, &TolkaReceiver::delivered},
      {"DELETE", {"v1", "outbox", "*"}, &TolkaReceiver::declined},
  };
  return table;
}

asio::awaitable<void> TolkaReceiver::handle(http::Request& request) {
  // Declared first and so destroyed last: the logged status and time include the error answer sent
  // at the end.
  RequestLog logged(request);
  // Stays 500 unless a catch below knows better.
  int status = 500;
  json::object body;
  try {
    co_await route(request);
    // The handler has sent its own answer; the code after the catches runs only for failures.
    co_return;
  } catch (const HttpError& e) {
    status = e.status;
    body = {{"error", e.code}, {"message", e.what()}};
    // Details such as {"received": 4096} for a phone that must resume elsewhere. insert leaves
    // existing keys alone, so they cannot replace "error" or "message".
    for (const auto& member : e.extra) body.insert(member);
  } catch (const FormatError& e) {
    status = 400;
    body = {{"error", "bad_request"}, {"message", e.what()}};
  } catch (const std::system_error& e) {
    // File operations deep in a handler throw this directly, std::filesystem's errors included, so
    // a full disk is recognised here for all endpoints.
    if (isDiskFull(e.code())) {
      status = 507;
      body = {{"error", "insufficient_storage"}, {"message", "The computer's disk is full"}};
    } else {
      body = {{"error", "internal"}, {"message", e.what()}};
    }
  } catch (const std::exception& e) {
    body = {{"error", "internal"}, {"message", e.what()}};
  } catch (...) {
    body = {{"error", "internal"}, {"message", "Unknown failure"}};
  }
  // Each catch has filled both members, so at() finds them.
  logged.error = body.at("error").as_string();
  if (status >= 500) logged.cause = body.at("message").as_string();
  // Said in words as well as in the request's line: the one at the computer has to act.
  if (status == 507) {
    logger(LogArea::transfers).warn("The disk of the save folder {} is full: a phone's files wait until space is freed",
                                    incoming_.saveFolder().string());
  }
  // Sent from here because C++ does not allow co_await inside a catch block.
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

  // Throws 401 before the table is searched, so a stranger gets the same answer for existing and
  // unknown endpoints.
  const PairedDevice device = authenticate(request);
  // Must precede the handler: readJson goes by this mark when it picks its limit.
  request.markAuthenticated(device.id);
  // Lives in this coroutine's frame, so the request stays listed until its handler has finished.
  const Serving serving(serving_, serving_.emplace(device.id, &request));
  // Answered before any body is read. DELETE passes, so the phone can still cancel on its side.
  // The size check comes first because segments[2] is read.
  if (segments.size() >= 3 && segments[0] == "v1" && segments[1] == "transfers" &&
      method != "DELETE" && incoming_.cancelledHere(segments[2])) {
    throw cancelledOnComputer();
  }
  for (const Route& candidate : routes()) {
    if (const std::optional<std::vector<std::string>> at = candidate.match(method, segments)) {
      // The handlers take device and the segments by reference; both stay in this frame while the
      // handler is awaited.
      co_await (this->*candidate.endpoint)(request, device, *at);
      co_return;
    }
  }
  throw noSuchEndpoint();
}

// Returns the device by value, so the handler's copy does not depend on the store while it waits.
PairedDevice TolkaReceiver::authenticate(const http::Request& request) const {
  static constexpr std::string_view scheme = "Bearer ";
  const std::string_view value = request.header("Authorization");
  if (value.starts_with(scheme)) {
    // Spaces around the token are dropped: "Bearer   abc " looks up "abc".
    if (auto device = pairing_.store().byToken(std::string(trimWhiteSpace(value.substr(scheme.size()))))) {
      return *device;
    }
  }
  throw HttpError(401, "unauthorized", "This device is not paired");
}

// Reads until a read brings nothing, growing the body by one chunk each time and trimming it to
// what arrived. The limit is applied to the bytes received, not to an announced length.
asio::awaitable<json::object> TolkaReceiver::readJson(http::Request& request) {
  static constexpr std::size_t chunk = 16 * 1024;
  const std::size_t limit = request.authenticated() ? maxJsonBody : maxUnauthenticatedJsonBody;
  std::string body;
  for (;;) {
    const std::size_t held = body.size();
    body.resize(held + chunk);
    const std::size_t got = co_await request.readBody(asio::buffer(body.data() + held, chunk));
    body.resize(held + got);
    // Checked after each read, so at most one chunk beyond the limit is held. For a stranger,
    // 16384 bytes pass and 16385 are refused.
    if (body.size() > limit) throw HttpError(400, "bad_request", "Body too large");
    if (got == 0) break;
  }
  std::optional<json::object> object = parseJsonObject(body);
  if (!object) throw HttpError(400, "bad_request", "Body must be a JSON object");
  co_return std::move(*object);
}

// Shared by the info endpoint and the pairing answer, so both describe the receiver alike.
json::object TolkaReceiver::receiverInfo() const {
  json::object info = reply("id", identity_.id);
  info["name"] = name_;
  return info;
}

asio::awaitable<void> TolkaReceiver::pair(http::Request& request) {
  // Not authenticated yet, so the small limit applies.
  const json::object body = co_await readJson(request);
  std::string secret(field<json::string>(body, "secret"));
  DeviceInfo info = DeviceInfo::fromJson(field<json::object>(body, "device"));
  const auto [device, token] = co_await pairing_.pair(std::move(secret), std::move(info));
  // The phone sends this token back in its Authorization header, where authenticate looks it up.
  json::object paired = reply("token", token);
  paired["receiver"] = receiverInfo();
  co_await sendJson(request, 200, paired);
}

asio::awaitable<void> TolkaReceiver::putManifest(http::Request& request, const PairedDevice& device,
                                                 const std::vector<std::string>& at) {
  // Checked before the body is read, and because announce uses the id as a folder name without
  // checking it itself.
  if (!isValidTransferId(at[0])) throw HttpError(400, "bad_request", "Bad transfer id");
  const json::object manifest = co_await readJson(request);
  // announce looks again whether the id was cancelled, since that may have happened while the body
  // arrived. For a known transfer the statuses tell the phone how much of each file is held.
  IncomingTransfers::Announced announced = co_await incoming_.announce(device, at[0], manifest);
  transferLog_.announced(device, at[0], announced.files, announced.known);
  const json::object answer = reply("files", std::move(announced.statuses));
  co_await sendJson(request, 200, answer);
}

asio::awaitable<void> TolkaReceiver::cancel(http::Request& request, const PairedDevice& device,
                                            const std::vector<std::string>& at) {
  // Returns quietly for a malformed or unknown id or another phone's transfer, so the answer is
  // 204 there too and a repeated DELETE does no harm.
  co_await incoming_.cancelByPhone(device, at[0]);
  co_await sendNoContent(request);
}

asio::awaitable<void> TolkaReceiver::upload(http::Request& request, const PairedDevice& device,
                                            const std::vector<std::string>& at) {
  RequestBody body(request);
  // An unreadable offset is passed on as no value, which upload answers with 400. Taking it as 0
  // would start the file over.
  const UploadRequest upload{parseInteger(http::queryParameter(request.target(), "offset").value_or("")),
                             request.contentLength(), body};
  // Counted from the start of the file, not of this request: 500 bytes sent at offset 1000 give
  // 1500.
  const std::int64_t received = co_await incoming_.upload(upload, device, at[0], at[1]);
  const json::object answer = reply("received", received);
  co_await sendJson(request, 200, answer);
}

asio::awaitable<void> TolkaReceiver::complete(http::Request& request, const PairedDevice& device,
                                              const std::vector<std::string>& at) {
  const json::object body = co_await readJson(request);
  // complete compares the digests as plain strings, so letter case has to be settled here.
  std::string expected = asciiLower(field<json::string>(body, "sha256"));
  // A malformed digest must stop here: in complete it would count as a mismatch, which deletes the
  // part file and makes the phone send everything again.
  if (expected.size() != 64 || expected.find_first_not_of("0123456789abcdef") != std::string::npos) {
    throw HttpError(400, "bad_request", "sha256 must be 64 hex characters");
  }
  // For a file already saved this returns the same name again, so a phone that lost the answer can
  // simply repeat the request.
  const std::string savedAs = co_await incoming_.complete(device, at[0], at[1], std::move(expected));
  const json::object answer = reply("savedAs", savedAs);
  co_await sendJson(request, 200, answer);
}

asio::awaitable<void> TolkaReceiver::offers(http::Request& request, const PairedDevice& device,
                                            const std::vector<std::string>&) {
  RequestAnswer answer(request);
  // Unlike an upload's offset, a missing or unreadable wait has a harmless default of 0.
  const std::int64_t wait = parseInteger(http::queryParameter(request.target(), "wait").value_or("")).value_or(0);
  co_await outgoing_.offers(device, wait, answer);
}

asio::awaitable<void> TolkaReceiver::serve(http::Request& request, const PairedDevice& device,
                                           const std::vector<std::string>& at) {
  RequestAnswer answer(request);
  std::optional<std::string> range;
  // Keeps a missing header apart from an empty one, and copies the value so that it does not
  // depend on the request's storage.
  if (request.hasHeader("Range")) range = std::string(request.header("Range"));
  // The answer is written through the RequestAnswer, so nothing may be sent after this.
  co_await outgoing_.serve(device, at[0], at[1], std::move(range), answer);
}

asio::awaitable<void> TolkaReceiver::delivered(http::Request& request, const PairedDevice& device,
                                               const std::vector<std::string>& at) {
  // Runs before the 204 is sent: if it throws, handle answers with the error instead.
  outgoing_.delivered(device, at[0], at[1]);
  co_await sendNoContent(request);
}

asio::awaitable<void> TolkaReceiver::declined(http::Request& request, const PairedDevice& device,
                                              const std::vector<std::string>& at) {
  // Takes only the first segment, so it concerns the whole outbox entry, where delivered names a
  // single file.
  outgoing_.declined(device, at[0]);
  co_await sendNoContent(request);
}

}  // namespace tolka::core
