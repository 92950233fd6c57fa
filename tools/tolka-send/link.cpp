/*
 * Sends requests to a paired computer over a connection pinned to its certificate fingerprint, and
 * turns answers into JSON or exceptions. ReceiverLink keeps at most one connection: connection()
 * opens it through connectFirst or reuses it, and call and finish pass the answer to result, which
 * ends in jsonOf. A streamed request is written on connection() and then completed with finish().
 * After a successful get() the caller reads the body from the same connection before making
 * another request.
 */
#include "tools/tolka-send/link.h"

#include "core/log.h"
#include "tools/tolka-send/exit_codes.h"

#include <boost/json/serialize.hpp>

namespace tolka::send {

namespace json = boost::json;

namespace {

std::optional<std::string> textMember(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->as_string());
}

}  // namespace

ServerError::ServerError(int status, std::string code, const std::string& message,
                         std::optional<std::int64_t> received)
    : std::runtime_error(message), status(status), code(std::move(code)), received(received) {}

json::object jsonOf(const peer::Response& response) {
  if (response.status >= 200 && response.status < 300) {
    return response.body.empty() ? json::object() : response.json();
  }
  json::object body;
  try {
    body = response.json();
  } catch (const std::exception&) {
    // Not our service, or something between us and it: the status says what there is to say.
    core::logAbsorbed(core::LogArea::transfers, "reading the body of an answer " + std::to_string(response.status));
  }
  std::optional<std::int64_t> received;
  // A "received" that is absent or not a signed integer stays nullopt, so callers can tell it from
  // a real 0.
  if (const json::value* value = body.if_contains("received"); value && value->is_int64()) received = value->as_int64();
  throw ServerError(response.status, textMember(body, "error").value_or(""),
                    textMember(body, "message").value_or("HTTP status " + std::to_string(response.status)), received);
}

peer::Connection connectFirst(const std::vector<std::string>& addresses, std::uint16_t port,
                              const std::string& fingerprint, std::chrono::milliseconds timeout) {
  std::optional<peer::PinMismatch> mismatch;
  std::string lastFailure = "no address to try";
  for (const std::string& address : addresses) {
    try {
      return peer::Connection(address, port, fingerprint, timeout);
    } catch (const peer::PinMismatch& e) {
      // Kept while the loop goes on, since a later address may still show the right certificate.
      // It outranks lastFailure even if later addresses merely fail to connect.
      mismatch = e;
    } catch (const std::runtime_error& e) {
      lastFailure = e.what();
    }
  }
  if (mismatch) throw *mismatch;
  throw Failure(lastFailure, ExitCode::unreachable);
}

ReceiverLink::ReceiverLink(Pairing pairing, std::chrono::milliseconds timeout)
    : pairing_(std::move(pairing)), timeout_(timeout) {}

void ReceiverLink::setPairing(Pairing pairing) {
  pairing_ = std::move(pairing);
  close();
}

// The limit only grows while a connection lives. With timeout_ at 30 s, the default 0 of call()
// becomes 30 s; a call asking for 75 s raises the open connection to 75 s, and a later 30 s call
// leaves it there.
peer::Connection& ReceiverLink::connection(std::chrono::milliseconds timeout) {
  timeout = std::max(timeout, timeout_);
  if (connection_ && !connection_->isOpen()) close();
  if (!connection_) {
    connection_.emplace(connectFirst(pairing_.addresses, pairing_.port, pairing_.fingerprint, timeout));
    // Repeated for each new connection, or counting would stop after a reconnect.
    if (delivered_) connection_->countDeliveredIn(*delivered_, counted_);
    openTimeout_ = timeout;
  } else if (openTimeout_ < timeout) {
    // A longer limit does not need a new connection; it stays for later calls, as a new one would.
    connection_->setTimeout(timeout);
    openTimeout_ = timeout;
  }
  return *connection_;
}

json::object ReceiverLink::call(std::string_view method, const std::string& target,
                                const std::optional<json::object>& body, std::chrono::milliseconds timeout) {
  peer::Connection& c = connection(timeout);
  return result(c.request(method, target, peer::bearer(pairing_.token), body ? json::serialize(*body) : ""));
}

json::object ReceiverLink::finish() {
  // Going through connection() here could open a new connection, on which the request was never
  // sent.
  if (!connection_) throw std::runtime_error("reading the response failed: the connection is closed");
  return result(connection_->readResponse());
}

peer::Response ReceiverLink::get(const std::string& target, peer::Headers headers) {
  peer::Connection& c = connection();
  const peer::Headers token = peer::bearer(pairing_.token);
  headers.insert(headers.end(), token.begin(), token.end());
  c.beginRequest("GET", target, headers, 0);
  peer::Response head = c.readResponseHead();
  if (head.status < 200 || head.status >= 300) {
    char buffer[4096];
    for (std::size_t n; (n = c.readBodySome(buffer, sizeof buffer)) > 0;) head.body.append(buffer, n);
    result(head);  // throws the error it carries
  }
  // Success bypasses result(): closing here when keepAlive is false would cut off the body the
  // caller has yet to read.
  return head;
}

json::object ReceiverLink::result(const peer::Response& response) {
  // The computer closes the connection after every error answer.
  if (!response.keepAlive) close();
  // Comes after the close because it may throw.
  return jsonOf(response);
}

void ReceiverLink::close() { connection_.reset(); }

}  // namespace tolka::send
