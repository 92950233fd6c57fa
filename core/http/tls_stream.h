#pragma once
// TLS over a TCP socket, with OpenSSL reading and writing the socket itself.
//
// asio's ssl::stream passes every record through a memory BIO pair and two buffers of its own:
// two copies each way and a turn of the event loop per 16 KiB record. Here OpenSSL reads ahead
// several records per system call and, where asked, the records of a long write go out several
// per system call; an operation decrypts or encrypts as much as the caller's buffer holds and
// waits on the socket only when OpenSSL asks for it.
//
// Operations of one stream run on one thread; at most one read and one write at a time. OpenSSL
// never sees the socket full (see sendSome), so a read that must answer the peer (a TLS 1.3
// KeyUpdate) never meets a write of ours left half done inside OpenSSL.
#include "core/http/socket_calls.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace tolka::core::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// What OpenSSL's I/O on the socket works with.
struct SocketLink {
  NativeSocket descriptor{};
  bool moreFollows = false;  // more records of the same write come next
  bool gathers = false;      // records of a write may be held back, see TlsStream::gatherRecords
  // Records not yet sent: held back to go out with the ones after them in one system call, or
  // not taken by a full socket. They go out before anything written after them.
  std::vector<char> held;
  bool backedUp = false;  // the socket did not take all of `held` at the last try

  // Sends `held`, then `more`, keeping what the socket does not take. False on a failure other
  // than a full socket; lastSocketError() tells it.
  bool push(std::span<const char> more);
};

class TlsStream {
 public:
  using executor_type = asio::any_io_executor;
  using Clock = std::chrono::steady_clock;

  // `socket` may still be unopened: a client connects socket() before the handshake.
  TlsStream(tcp::socket socket, asio::ssl::context& context);
  TlsStream(const executor_type& executor, asio::ssl::context& context);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // Sends the records of a long write several per system call: a tenth less CPU for a 1 GiB
  // upload, but curl downloading from the receiver got its bytes a few percent slower than one
  // record at a time, so only the uploading side asks for it.
  void gatherRecords() { link_.gathers = true; }

  executor_type get_executor() { return socket_.get_executor(); }
  tcp::socket& socket() { return socket_; }
  const tcp::socket& socket() const { return socket_; }
  SSL* native_handle() { return ssl_.get(); }

  // The time limit of every wait from now on; when it passes, the socket is closed and the
  // waiting operation fails with asio::error::timed_out.
  void expiresAt(Clock::time_point deadline) { deadline_ = deadline; }
  void expiresAfter(Clock::duration limit) { deadline_ = Clock::now() + limit; }
  void expiresNever() { deadline_ = Clock::time_point::max(); }

  template <class Token>
  auto async_handshake(asio::ssl::stream_base::handshake_type type, Token&& token) {
    bindSocket(type);
    return start<false>(token, [this, done = false]() mutable { return handshakeStep(done); });
  }

  // Ends TLS cleanly: sends close_notify, without waiting for the peer's.
  template <class Token>
  auto async_shutdown(Token&& token) {
    return start<false>(token, [this, sent = false]() mutable { return shutdownStep(sent); });
  }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return start<true>(token, [this, buffer = firstOf(buffers)] { return readStep(buffer); });
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return start<true>(token, [this, buffer = coalesced(buffers), written = std::size_t{0}]() mutable {
      return writeStep(buffer, written);
    });
  }

  // Waits until the socket is ready for `type`, within the time limit: for reading it raw once
  // TLS is over.
  template <class Token>
  auto asyncWait(tcp::socket::wait_type type, Token&& token) {
    return start<false>(token, [type, waited = false]() mutable {
      if (waited) return Step::finished();
      waited = true;
      return Step::waitFor(type);
    });
  }

 private:
  // What one attempt did: finished with `bytes` or `error`, or must wait for the socket.
  struct Step {
    std::optional<tcp::socket::wait_type> wait{};
    std::size_t bytes = 0;
    boost::system::error_code error{};

    static Step finished(std::size_t bytes = 0) { return {std::nullopt, bytes, {}}; }
    static Step failed(boost::system::error_code error) { return {std::nullopt, 0, error}; }
    static Step waitFor(tcp::socket::wait_type type) { return {type, 0, {}}; }
  };

  // Runs attempts, waiting on the socket between them. A first attempt that finishes is
  // completed through the executor: completing inside the initiating call would let a reader
  // that keeps finding buffered bytes recurse without bound.
  template <bool WithBytes, class Attempt>
  struct Operation {
    TlsStream& stream;
    Attempt attempt;
    bool first = true;
    std::optional<Step> done{};

    template <class Self>
    void operator()(Self& self) {
      if (done) return complete(self, *done);
      run(self);
    }
    template <class Self>
    void operator()(Self& self, boost::system::error_code waited) {
      stream.waitEnded();
      if (waited) return complete(self, Step::failed(stream.failedWait(waited)));
      run(self);
    }

   private:
    template <class Self>
    void run(Self& self) {
      Step step = stream.guarded(attempt);
      if (step.wait) {
        if (const auto error = stream.beginWait(); !error) {
          first = false;
          return stream.socket_.async_wait(*step.wait, std::move(self));
        } else {
          step = Step::failed(error);
        }
      }
      if (!first) return complete(self, step);
      done = step;
      asio::post(stream.get_executor(), std::move(self));
    }
    template <class Self>
    static void complete(Self& self, const Step& step) {
      if constexpr (WithBytes) {
        self.complete(step.error, step.bytes);
      } else {
        self.complete(step.error);
      }
    }
  };

  template <bool WithBytes, class Token, class Attempt>
  auto start(Token& token, Attempt attempt) {
    using Signature = std::conditional_t<WithBytes, void(boost::system::error_code, std::size_t),
                                         void(boost::system::error_code)>;
    return asio::async_compose<Token, Signature>(Operation<WithBytes, Attempt>{*this, std::move(attempt)}, token,
                                                 socket_);
  }

  template <class Buffers>
  static asio::mutable_buffer firstOf(const Buffers& buffers) {
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
      if (asio::mutable_buffer b(*it); b.size() > 0) return b;
    }
    return {};
  }
  // A head and a small body would otherwise go out as separate records, each waking the peer.
  template <class Buffers>
  asio::const_buffer coalesced(const Buffers& buffers) {
    auto it = asio::buffer_sequence_begin(buffers);
    const auto end = asio::buffer_sequence_end(buffers);
    while (it != end && asio::const_buffer(*it).size() == 0) ++it;
    if (it == end) return {};
    const asio::const_buffer first(*it);
    if (first.size() >= coalesceBelow || std::next(it) == end) return first;
    if (!scratch_) scratch_.reset(new char[coalesceBelow]);
    std::size_t n = 0;
    for (; it != end && n < coalesceBelow; ++it) {
      n += asio::buffer_copy(asio::buffer(scratch_.get() + n, coalesceBelow - n), *it);
    }
    return asio::buffer(scratch_.get(), n);
  }

  void bindSocket(asio::ssl::stream_base::handshake_type type);
  std::optional<Step> sendBacklog();
  Step handshakeStep(bool& done);
  Step shutdownStep(bool& sent);
  Step readStep(asio::mutable_buffer buffer);
  Step writeStep(asio::const_buffer buffer, std::size_t& written);
  // An attempt on a closed socket fails without reaching OpenSSL, whose socket BIO would
  // otherwise use a descriptor number the system may have handed out again.
  template <class Attempt>
  Step guarded(Attempt& attempt) {
    if (!socket_.is_open()) return Step::failed(asio::error::bad_descriptor);
    return attempt();
  }
  boost::system::error_code beginWait();
  void waitEnded() { --waiting_; }
  boost::system::error_code failedWait(boost::system::error_code waited) const;
  void armWatchdog();
  void timeOut();
  void prepareCall();
  Step failure(int result);

  static constexpr std::size_t coalesceBelow = SSL3_RT_MAX_PLAIN_LENGTH;  // one record

  tcp::socket socket_;
  SocketLink link_;
  std::unique_ptr<SSL, void (*)(SSL*)> ssl_;
  std::unique_ptr<char[]> scratch_;  // made on the first write of several pieces
  asio::steady_timer watchdog_;
  Clock::time_point deadline_ = Clock::time_point::max();
  std::shared_ptr<void> alive_ = std::make_shared<char>();  // outlived by what refers to it weakly
  int waiting_ = 0;
  bool watchdogArmed_ = false;
  bool timedOut_ = false;
};

}  // namespace tolka::core::http
