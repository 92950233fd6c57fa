#include "core/http/tls_stream.h"

#include <boost/asio/ssl/error.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "core/http/socket_calls.h"

#include <algorithm>
#include <array>
#include <span>

namespace tolka::core::http {

namespace {

// Four full records, each at most 256 bytes longer than what it carries: what OpenSSL reads per
// system call, and what a gathering stream sends per system call.
constexpr std::size_t fourRecords = 4 * (SSL3_RT_MAX_PLAIN_LENGTH + 256);

SSL* newSsl(asio::ssl::context& context) {
  SSL* ssl = SSL_new(context.native_handle());
  if (!ssl) {
    throw boost::system::system_error(static_cast<int>(ERR_get_error()), asio::error::get_ssl_category(),
                                      "creating a TLS session");
  }
  SSL_set_read_ahead(ssl, 1);
  SSL_set_default_read_buffer_len(ssl, fourRecords);
  return ssl;
}

SocketLink& linkOf(BIO* bio) { return *static_cast<SocketLink*>(BIO_get_data(bio)); }

// OpenSSL's own socket BIO writes with write(2): a write to a peer that went away would stop
// the process with SIGPIPE instead of failing. This one sends without the signal, telling the
// system while more records of the same write follow. On a stream that gathers, such a record is
// held back, and the held records go out with the first that does not fit beside them.
//
// It never asks OpenSSL to retry a write: what the socket does not take waits in `held`, and
// the stream sends it before anything else. A record OpenSSL writes from inside a read (the
// answer to a peer's KeyUpdate) would otherwise meet a record a pending write left half sent,
// and OpenSSL fails the read.
int sendSome(BIO* bio, const char* data, std::size_t size, std::size_t* written) {
  BIO_clear_retry_flags(bio);
  SocketLink& link = linkOf(bio);
  std::vector<char>& held = link.held;
  if (link.gathers && link.moreFollows && held.size() + size <= fourRecords) {
    if (held.capacity() < fourRecords) held.reserve(fourRecords);
    held.insert(held.end(), data, data + size);
  } else if (!link.push({data, size})) {
    return 0;
  }
  *written = size;
  return 1;
}

int receiveFromSocket(BIO* bio, char* data, std::size_t size, std::size_t* read) {
  BIO_clear_retry_flags(bio);
  const std::ptrdiff_t n = receiveSome(linkOf(bio).descriptor, data, size);
  if (n > 0) {
    *read = static_cast<std::size_t>(n);
    return 1;
  }
  if (n == 0) {
    BIO_set_flags(bio, BIO_FLAGS_IN_EOF);  // tells OpenSSL a cut stream from a failed read
  } else if (mustWait(lastSocketError())) {
    BIO_set_retry_read(bio);
  }
  return 0;
}

long control(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:
      return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    default:
      return 0;
  }
}

const BIO_METHOD* socketMethod() {
  static const BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket without SIGPIPE");
    if (!m || !BIO_meth_set_write_ex(m, sendSome) || !BIO_meth_set_read_ex(m, receiveFromSocket) ||
        !BIO_meth_set_ctrl(m, control)) {
      throw std::runtime_error("setting up TLS on sockets failed");
    }
    return m;
  }();
  return method;
}

}  // namespace

bool SocketLink::push(std::span<const char> more) {
  if (held.empty() && more.empty()) return true;
  const std::ptrdiff_t n = sendGathered(descriptor, held, more, moreFollows);
  if (n < 0 && !mustWait(lastSocketError())) return false;
  auto sent = static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0));
  const std::size_t ofHeld = std::min(sent, held.size());
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(ofHeld));
  sent -= ofHeld;
  held.insert(held.end(), more.begin() + static_cast<std::ptrdiff_t>(sent), more.end());
  backedUp = !held.empty();
  return true;
}

TlsStream::TlsStream(tcp::socket socket, asio::ssl::context& context)
    : socket_(std::move(socket)), ssl_(newSsl(context), SSL_free), watchdog_(socket_.get_executor()) {}

TlsStream::TlsStream(const executor_type& executor, asio::ssl::context& context)
    : TlsStream(tcp::socket(executor), context) {}

TlsStream::~TlsStream() = default;

void TlsStream::bindSocket(asio::ssl::stream_base::handshake_type type) {
  boost::system::error_code error;
  socket_.non_blocking(true, error);
  BIO* bio = error ? nullptr : BIO_new(socketMethod());
  if (!bio) {
    socket_.close(error);  // the handshake then fails on the closed socket
    return;
  }
  link_.descriptor = socket_.native_handle();
  BIO_set_data(bio, &link_);
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl_.get(), bio, bio);
  if (type == asio::ssl::stream_base::client) {
    SSL_set_connect_state(ssl_.get());
  } else {
    SSL_set_accept_state(ssl_.get());
  }
}

// The system's error tells a reset from an end of stream only when nothing else set it before the call; the
// error queue is per thread and may hold what another connection left.
void TlsStream::prepareCall() {
  clearSocketError();
  ERR_clear_error();
}

TlsStream::Step TlsStream::failure(int result) {
  const int systemError = lastSocketError();
  switch (SSL_get_error(ssl_.get(), result)) {
    case SSL_ERROR_WANT_READ:
      return Step::waitFor(tcp::socket::wait_read);
    case SSL_ERROR_WANT_WRITE:
      return Step::waitFor(tcp::socket::wait_write);
    case SSL_ERROR_ZERO_RETURN:
      return Step::failed(asio::error::eof);
    case SSL_ERROR_SYSCALL:
      if (systemError != 0) return Step::failed({systemError, boost::system::system_category()});
      return Step::failed(asio::ssl::error::stream_truncated);
    default: {
      const unsigned long code = ERR_get_error();
      if (ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        return Step::failed(asio::ssl::error::stream_truncated);
      }
      return Step::failed({static_cast<int>(code), asio::error::get_ssl_category()});
    }
  }
}

// What the socket did not take goes out before anything else; until it has, the operation
// waits for room.
std::optional<TlsStream::Step> TlsStream::sendBacklog() {
  if (!link_.backedUp) return std::nullopt;
  if (!link_.push({})) return Step::failed({lastSocketError(), boost::system::system_category()});
  if (link_.backedUp) return Step::waitFor(tcp::socket::wait_write);
  return std::nullopt;
}

TlsStream::Step TlsStream::handshakeStep(bool& done) {
  for (;;) {
    if (auto waiting = sendBacklog()) return *waiting;
    if (done) return Step::finished();
    prepareCall();
    const int result = SSL_do_handshake(ssl_.get());
    if (result == 1) {
      done = true;
      continue;
    }
    if (Step step = failure(result); !step.wait || !link_.backedUp) return step;
  }
}

TlsStream::Step TlsStream::shutdownStep(bool& sent) {
  if (!sent) {
    sent = true;
    prepareCall();
    if (const int result = SSL_shutdown(ssl_.get()); result < 0) return failure(result);
  }
  if (auto waiting = sendBacklog()) return *waiting;
  return Step::finished();
}

// Decrypts records until the buffer is full or what was read ahead is used up: asking the
// socket again would mostly cost a system call that finds nothing. Bytes already read are
// returned first; a failure after them shows again on the next read.
TlsStream::Step TlsStream::readStep(asio::mutable_buffer buffer) {
  auto* data = static_cast<char*>(buffer.data());
  std::size_t total = 0;
  while (total < buffer.size() && (total == 0 || SSL_has_pending(ssl_.get()))) {
    prepareCall();
    std::size_t n = 0;
    const int result = SSL_read_ex(ssl_.get(), data + total, buffer.size() - total, &n);
    if (result != 1) {
      if (total > 0) break;
      return failure(result);
    }
    total += n;
  }
  return Step::finished(total);
}

// The whole buffer goes out, one record at a time; `written` counts what was encrypted before.
// A record the socket did not take all of is sent before the next is made, so that a slow peer
// holds back the writer.
TlsStream::Step TlsStream::writeStep(asio::const_buffer buffer, std::size_t& written) {
  const auto* data = static_cast<const char*>(buffer.data());
  for (;;) {
    if (auto waiting = sendBacklog()) return *waiting;
    if (written == buffer.size()) return Step::finished(written);
    const std::size_t record = std::min<std::size_t>(SSL3_RT_MAX_PLAIN_LENGTH, buffer.size() - written);
    link_.moreFollows = written + record < buffer.size();
    prepareCall();
    std::size_t n = 0;
    const int result = SSL_write_ex(ssl_.get(), data + written, record, &n);
    link_.moreFollows = false;
    if (result != 1) return failure(result);
    written += n;
  }
}

boost::system::error_code TlsStream::beginWait() {
  if (deadline_ != Clock::time_point::max()) {
    if (Clock::now() >= deadline_) {
      timeOut();
      return asio::error::timed_out;
    }
    if (!watchdogArmed_ || deadline_ < watchdog_.expiry()) armWatchdog();
  }
  ++waiting_;
  return {};
}

boost::system::error_code TlsStream::failedWait(boost::system::error_code waited) const {
  return timedOut_ ? boost::system::error_code(asio::error::timed_out) : waited;
}

// One timer follows the deadline rather than one armed per wait; it closes the socket only when
// the deadline has passed with a wait still pending.
void TlsStream::armWatchdog() {
  watchdogArmed_ = true;
  watchdog_.expires_at(deadline_);
  // A timer that fired just before the stream was destroyed still runs its handler, unaborted.
  watchdog_.async_wait([this, alive = std::weak_ptr<void>(alive_)](boost::system::error_code error) {
    if (error || alive.expired()) return;  // re-armed for an earlier deadline, or the stream is gone
    watchdogArmed_ = false;
    if (waiting_ == 0 || deadline_ == Clock::time_point::max()) return;
    if (Clock::now() < deadline_) return armWatchdog();
    timeOut();
  });
}

void TlsStream::timeOut() {
  timedOut_ = true;
  boost::system::error_code ignored;
  socket_.close(ignored);
}

}  // namespace tolka::core::http
