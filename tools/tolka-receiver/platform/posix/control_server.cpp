// The running receiver's end of the control socket. Every connection is checked to come from
// this very user (SO_PEERCRED), then its one command is carried out on the engine thread through
// the controller's actions, as the terminal's commands are.
#include "core/log.h"
#include "core/text.h"
#include "desktop/desktop_app.h"
#include "tools/tolka-receiver/control.h"
#include "tools/tolka-receiver/platform/posix/control_socket.h"
#include "tools/tolka-receiver/texts.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include <deque>
#include <list>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolka::tools {

namespace {

namespace asio = boost::asio;
namespace json = boost::json;
namespace fs = std::filesystem;
using Local = asio::local::stream_protocol;
using desktop::AppState;

// The read buffer may not grow beyond this; a client that sends more without a newline makes the
// read fail, which ends its session.
constexpr std::size_t longestRequest = 64 * 1024;

spdlog::logger& log() { return core::logger(core::LogArea::service); }

// Waits on the engine for an action of the controller to have run; its failure is thrown.
asio::awaitable<void> settle(std::future<void> action) {
  // Blocking on the future would hold up the event loop, and with it any action that needs the
  // loop to finish. So the future is looked at every 10 ms, and the loop is free in between.
  asio::steady_timer poll(co_await asio::this_coro::executor);
  while (action.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    poll.expires_after(std::chrono::milliseconds(10));
    co_await poll.async_wait(asio::use_awaitable);
  }
  action.get();
}

// An empty string means that no code is shown, so callers can compare secrets without looking for
// an invite first.
std::string secretOf(const AppState& state) { return state.pairing.invite ? state.pairing.invite->secret : std::string(); }

class Server;

// One client connection. run() reads requests, onState() moves a pairing forward with each
// snapshot, and both reply through send() until end() queues the last message. Running coroutines
// and handlers hold shared pointers to the session; the server's list holds only weak ones.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Local::socket socket, Server& server);
  asio::awaitable<void> run();
  void onState(const AppState& state);

 private:
  void handle(const std::string& line);
  void startPairing();
  void unpair(const std::string& nameOrId);
  void answer(bool approve);
  void send(json::object message);
  void writeNext();
  void print(const std::string& text) { send({{"print", text}}); }
  // The last message; the connection closes once it is written.
  void end(int status, const std::string& error = {});
  // A pairing left unfinished is withdrawn: its code stops working, a waiting phone is declined.
  void release();

  // A successful pairing goes requested, shown, asking, approved, done. Nothing leaves done, and a
  // pairing starts only from none, so a connection can pair at most once.
  enum class Pairing { none, requested, shown, asking, approved, declined, done };

  Local::socket socket_;
  // A plain reference: the server must outlive its sessions, whose late handlers still call it.
  Server& server_;
  // The front message is the one being written and must stay in place until its write completes,
  // because the write refers to its bytes.
  std::deque<std::string> queue_;
  bool ended_ = false;
  Pairing pairing_ = Pairing::none;
  std::string before_;  // the code shown before this one was asked for
  std::string secret_;  // this one's
  // Ids of the phones paired before the code was asked for; an id outside this set is the newly
  // paired phone.
  std::set<std::string> knownDevices_;
  asio::steady_timer expiry_;
};

class Server final : public ControlServer {
 public:
  Server(asio::io_context& io, desktop::DesktopApp& app, const fs::path& path, ControlOptions options)
      : app(app), options(std::move(options)), acceptor_(io), state_(app.state()) {
    // Comes before the socket is made, so that the socket only ever appears in a folder whose
    // owner and mode have been checked. It throws if the folder cannot be used.
    prepareOwnFolder(path.parent_path());
    // This process holds the data folder's lock, so a socket left at the path is a dead one's.
    ::unlink(path.c_str());
    try {
      acceptor_ = Local::acceptor(io, Local::endpoint(path.string()));
    } catch (const boost::system::system_error& e) {
      throw std::runtime_error("Could not listen on " + path.string() + ": " + e.code().message());
    }
    // The folder already keeps others out; the socket itself is the user's alone as well.
    if (::chmod(path.c_str(), 0600) != 0) {
      core::logAbsorbed(core::LogArea::service, "could not restrict the control socket to its user",
                        std::error_code(errno, std::generic_category()));
    }
    log().info("control socket at {}", path.string());
    asio::co_spawn(io, accept(), asio::detached);
  }

  void onState(const std::shared_ptr<const AppState>& state) override {
    // Replaced before the sessions are told, because their release() compares its code with
    // server_.state().
    state_ = state;
    // The same pass drops the entries of sessions that are gone; erase already gives the next
    // position, so only the kept ones advance.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (const auto session = it->lock()) {
        session->onState(*state);
        ++it;
      } else {
        it = sessions_.erase(it);
      }
    }
  }

  const AppState& state() const { return *state_; }
  // One client at a time shows the codes; the terminal shows them again once it is done.
  void claimPairing(const Session* session) {
    // The callback runs only when nobody held the pairing. If A claims, then B, it is called once;
    // A's release is then ignored, and B's gives the codes back.
    if (std::exchange(pairingOwner_, session) == nullptr) options.pairingByClient(true);
  }
  void releasePairing(const Session* session) {
    if (pairingOwner_ != session) return;
    pairingOwner_ = nullptr;
    options.pairingByClient(false);
  }

  desktop::DesktopApp& app;
  const ControlOptions options;

 private:
  asio::awaitable<void> accept() {
    for (;;) {
      auto [error, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
      if (error) {
        log().warn("control socket stopped accepting: {}", error.message());
        co_return;
      }
      auto session = std::make_shared<Session>(std::move(socket), *this);
      // The coroutine below owns the session, so this entry expires by itself once the last
      // coroutine or handler is done with it.
      sessions_.push_back(session);
      asio::co_spawn(acceptor_.get_executor(), [session] { return session->run(); }, asio::detached);
    }
  }

  Local::acceptor acceptor_;
  std::list<std::weak_ptr<Session>> sessions_;
  // Starts as the controller's state at construction, so a command can be answered before the
  // first onState().
  std::shared_ptr<const AppState> state_;
  // Only compared, never followed.
  const Session* pairingOwner_ = nullptr;
};

Session::Session(Local::socket socket, Server& server)
    : socket_(std::move(socket)), server_(server), expiry_(socket_.get_executor()) {}

// Reading goes on after a command, so that an answer can follow a pair request and a client that
// leaves is noticed. When writeNext() closes the socket, the pending read fails and the loop ends
// too.
asio::awaitable<void> Session::run() {
  const auto self = shared_from_this();
  ucred peer{};
  socklen_t size = sizeof(peer);
  // The kernel supplies the user id, not the client, and nothing the client sent is read before
  // the check.
  if (::getsockopt(socket_.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    log().warn("refused a control connection from user id {}", peer.uid);
    end(1, "This receiver belongs to another user");
    co_return;
  }
  std::string buffer;
  for (;;) {
    const auto [error, length] = co_await asio::async_read_until(
        socket_, asio::dynamic_buffer(buffer, longestRequest), '\n', asio::as_tuple(asio::use_awaitable));
    if (error) break;
    // length counts up to and including the newline; whatever was read beyond it stays in the
    // buffer for the next round.
    const std::string line = buffer.substr(0, length - 1);
    buffer.erase(0, length);
    handle(line);
  }
  release();
}

// status and devices reply from the latest snapshot and end at once, unpair ends when the
// controller is done, and pair stays open for the answer. An argument missing or of the wrong type
// falls through to the last branch.
void Session::handle(const std::string& line) {
  boost::system::error_code ec;
  const json::value request = json::parse(line, ec);
  const json::object* fields = ec ? nullptr : request.if_object();
  const json::value* command = fields ? fields->if_contains("command") : nullptr;
  if (!command || !command->is_string()) {
    end(2, "Not a command of this receiver");
    return;
  }
  const json::string& name = command->get_string();
  const json::value* argument = fields->if_contains("argument");
  if (name == "status") {
    print(statusReport(server_.state()));
    end(0);
  } else if (name == "devices") {
    print(devicesReport(server_.state().devices));
    end(0);
  } else if (name == "unpair" && argument && argument->is_string()) {
    unpair(std::string(argument->get_string()));
  } else if (name == "pair") {
    startPairing();
  } else if (name == "answer" && argument && argument->is_bool()) {
    answer(argument->get_bool());
  } else {
    end(2, "Not a command of this receiver: " + std::string(name));
  }
}

void Session::unpair(const std::string& nameOrId) {
  std::variant<desktop::Phone, std::string> found = findPhone(server_.state().devices, nameOrId);
  if (const auto* problem = std::get_if<std::string>(&found)) {
    end(1, *problem);
    return;
  }
  const desktop::Phone phone = std::get<desktop::Phone>(found);
  // The coroutine goes on after this function returns, so it holds the session and its own copy of
  // the phone.
  asio::co_spawn(socket_.get_executor(), [self = shared_from_this(), phone]() -> asio::awaitable<void> {
    try {
      // The command is made outside the co_await: GCC 12 destroys temporaries of a co_await
      // expression twice.
      std::future<void> unpairing = self->server_.app.dispatch(desktop::Unpair{phone.id});
      co_await settle(std::move(unpairing));
    } catch (const std::exception& e) {
      self->end(1, "Could not unpair " + core::printable(phone.name) + ": " + e.what());
      co_return;
    }
    self->print("Unpaired " + core::printable(phone.name) + "\n");
    self->end(0);
  }, asio::detached);
}

void Session::startPairing() {
  const AppState& state = server_.state();
  if (pairing_ != Pairing::none) return;
  if (state.status != desktop::ReceiverStatus::ready) {
    end(1, "The receiver is not ready: " + std::string(statusText(state.status)));
    return;
  }
  // The old code and the known phones are noted before the request goes out; onState() recognizes
  // the new code and the new phone by their difference from these.
  before_ = secretOf(state);
  for (const desktop::Phone& phone : state.devices) knownDevices_.insert(phone.id);
  pairing_ = Pairing::requested;
  server_.claimPairing(this);
  asio::co_spawn(socket_.get_executor(), [self = shared_from_this()]() -> asio::awaitable<void> {
    try {
      std::future<void> showing = self->server_.app.dispatch(desktop::ShowPairingCode{});
      // Success needs nothing more here: the code itself arrives through onState().
      co_await settle(std::move(showing));
    } catch (const std::exception& e) {
      // Set before end(), so that release() does not try to hide a code that was never shown.
      self->pairing_ = Pairing::done;
      self->end(1, std::string("Could not show a pairing code: ") + e.what());
    }
  }, asio::detached);
}

void Session::answer(bool approve) {
  // An answer that comes too early, too late or twice is ignored.
  if (pairing_ != Pairing::asking) return;
  pairing_ = approve ? Pairing::approved : Pairing::declined;
  server_.app.dispatch(desktop::AnswerPairing{approve});
}

void Session::onState(const AppState& state) {
  if (pairing_ == Pairing::none || pairing_ == Pairing::done || ended_) return;
  const std::string secret = secretOf(state);
  if (pairing_ == Pairing::requested) {
    // If "A" was shown before, snapshots with "A" or no code are passed over and "B" is taken as
    // this session's code.
    if (secret.empty() || secret == before_) return;
    secret_ = secret;
    pairing_ = Pairing::shown;
    send({{"invite", {{"address", state.pairing.invite->toPageAddress()}, {"uri", state.pairing.invite->toUri()}}}});
    expiry_.expires_after(server_.options.inviteLifetime);
    expiry_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      // A cancelled timer arrives with an error. Once a phone is asking, the code's lifetime no
      // longer matters.
      if (ec || self->pairing_ != Pairing::shown) return;
      // Done comes first, so the snapshot in which the code disappears is not reported as another
      // code taking over.
      self->pairing_ = Pairing::done;
      self->server_.app.dispatch(desktop::HidePairingCode{});
      self->end(1, "The pairing code has expired; run tolka-receiver pair for a new one");
    });
    return;
  }
  // Looked at before the code: if the phone appears in the same snapshot in which the code goes,
  // the pairing still counts as a success.
  for (const desktop::Phone& phone : state.devices) {
    if (knownDevices_.contains(phone.id)) continue;
    pairing_ = Pairing::done;
    print("Paired with " + core::printable(phone.name) + "\n");
    end(0);
    return;
  }
  const bool ours = secret == secret_;
  const std::optional<desktop::PhoneInfo>& asking = state.pairing.asking;
  if (pairing_ == Pairing::shown) {
    if (ours && asking) {
      pairing_ = Pairing::asking;
      send({{"ask", pairingQuestion(*asking)}});
    } else if (!ours) {
      pairing_ = Pairing::done;
      end(1, "Another pairing code was shown, so this one no longer works");
    }
  } else if (!asking || !ours) {
    // The approved phone is stored a moment after the answer; until then the code stays ours.
    if (pairing_ == Pairing::approved && ours) return;
    // The old state picks the message below, while done keeps the release() inside end() from
    // answering or hiding a second time.
    const Pairing how = std::exchange(pairing_, Pairing::done);
    // Another code took over while a phone was asking about this one: nobody answers for it here.
    if (how == Pairing::asking && asking) server_.app.dispatch(desktop::AnswerPairing{false});
    end(1, how == Pairing::declined   ? "Pairing declined"
           : how == Pairing::approved ? "The phone was not paired"
                                      : "No answer; pairing declined");
  }
}

// Runs from end() and again when run() finishes; the second time the state is done, so nothing
// more is dispatched.
void Session::release() {
  const Pairing how = std::exchange(pairing_, Pairing::done);
  // Cancelling also lets go of the timer handler's hold on the session, which would otherwise last
  // until the code expired.
  expiry_.cancel();
  if (how == Pairing::asking) server_.app.dispatch(desktop::AnswerPairing{false});
  // Only this session's own code is hidden; one that has since replaced it stays up.
  if (how != Pairing::none && how != Pairing::done && secretOf(server_.state()) == secret_) server_.app.dispatch(desktop::HidePairingCode{});
  server_.releasePairing(this);
}

void Session::send(json::object message) {
  if (ended_) return;
  queue_.push_back(json::serialize(message) + "\n");
  // A size of one means no write is under way. Otherwise the handler of the running write goes on
  // to this message, as writes on one socket must not overlap.
  if (queue_.size() == 1) writeNext();
}

void Session::writeNext() {
  asio::async_write(socket_, asio::buffer(queue_.front()), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
    if (ec) {
      log().debug("control client went away: {}", ec.message());
      self->queue_.clear();
    } else {
      self->queue_.pop_front();
    }
    if (!self->queue_.empty()) {
      // The socket closes only when the queue is empty after end(), so the last message gets out
      // first.
      self->writeNext();
    } else if (self->ended_) {
      boost::system::error_code ignored;
      self->socket_.shutdown(Local::socket::shutdown_both, ignored);
      self->socket_.close(ignored);
    }
  });
}

void Session::end(int status, const std::string& error) {
  if (ended_) return;
  json::object message{{"end", status}};
  if (!error.empty()) message["error"] = error;
  // Must come before ended_ is set, since send() drops everything after that. The write's handler
  // cannot run until this function has returned, so it sees ended_ as true.
  send(std::move(message));
  ended_ = true;
  release();
}

}  // namespace

std::unique_ptr<ControlServer> serveControl(asio::io_context& io, desktop::DesktopApp& app,
                                            const desktop::Environment& environment, ControlOptions options) {
  return std::make_unique<Server>(io, app, controlSocketPath(environment), std::move(options));
}

}  // namespace tolka::tools
