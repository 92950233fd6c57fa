// The advertisement through the Avahi daemon, driven by the engine's event loop: Avahi's client
// library is given a poll interface made of Asio descriptors and timers, so its callbacks run on
// the engine thread like everything else.
#include "desktop/advertiser.h"

#include "core/async/signal.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/watch.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <net/if.h>
#include <optional>
#include <sys/time.h>

namespace asio = boost::asio;

// Avahi leaves the layout of watches and timeouts to the poll implementation.
struct AvahiWatch {
  AvahiWatch(asio::any_io_executor executor, int fd, AvahiWatchEvent wanted, AvahiWatchCallback callback,
             void* userdata)
      : stream(std::move(executor), fd), fd(fd), wanted(wanted), callback(callback), userdata(userdata) {}

  // An Asio wait fires once, so this is called again after each event and each change of wanted.
  // The reading and writing flags keep it to one outstanding wait per direction.
  void arm() {
    const std::weak_ptr<const bool> alive = this->alive;
    if ((wanted & AVAHI_WATCH_IN) && !reading) {
      reading = true;
      stream.async_wait(asio::posix::descriptor_base::wait_read, [this, alive](boost::system::error_code ec) {
        // Freeing the watch cancels the wait, but its handler still runs afterwards, so no member
        // may be touched before this test.
        if (alive.expired()) return;
        reading = false;
        if (!ec) happen(AVAHI_WATCH_IN);
      });
    }
    if ((wanted & AVAHI_WATCH_OUT) && !writing) {
      writing = true;
      stream.async_wait(asio::posix::descriptor_base::wait_write, [this, alive](boost::system::error_code ec) {
        if (alive.expired()) return;
        writing = false;
        if (!ec) happen(AVAHI_WATCH_OUT);
      });
    }
  }

  void happen(AvahiWatchEvent event) {
    // Avahi may have dropped its interest while the wait was pending. The event is then discarded,
    // and the next arm() that wants it starts a new wait.
    if (!(wanted & event)) return;
    const std::weak_ptr<const bool> stillHere = alive;
    // watch_get_events hands this to Avahi during the callback; outside it the value is zero.
    happened = event;
    callback(this, fd, event, userdata);  // may free this watch
    if (stillHere.expired()) return;
    happened = static_cast<AvahiWatchEvent>(0);
    arm();
  }

  // Without release() the stream's destructor would close a descriptor that Avahi still uses or
  // closes itself.
  ~AvahiWatch() { stream.release(); }  // the descriptor belongs to Avahi

  asio::posix::stream_descriptor stream;
  int fd;
  AvahiWatchEvent wanted;
  AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
  AvahiWatchCallback callback;
  void* userdata;
  bool reading = false;
  bool writing = false;
  std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
};

struct AvahiTimeout {
  AvahiTimeout(asio::any_io_executor executor, AvahiTimeoutCallback callback, void* userdata)
      : timer(std::move(executor)), callback(callback), userdata(userdata) {}

  // tv is an absolute time of the real-time clock; null disables the timeout.
  void set(const timeval* tv) {
    // cancel() cannot recall a handler that is already queued with success. If the first set()
    // armed number 1 and a second one makes it 2, the queued handler still carries 1 and is
    // dropped.
    ++generation;
    timer.cancel();
    if (!tv) return;
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // The microsecond part may be negative: from 9 s 700000 µs to 10 s 200000 µs gives 1 s -
    // 500000 µs, which is 500 ms.
    const auto delay = std::chrono::seconds(tv->tv_sec - now.tv_sec) + std::chrono::microseconds(tv->tv_usec - now.tv_usec);
    // A time already past becomes zero, so the callback still comes through the event loop and not
    // from inside set().
    timer.expires_after(std::max<std::chrono::steady_clock::duration>(delay, std::chrono::steady_clock::duration::zero()));
    timer.async_wait([this, alive = std::weak_ptr<const bool>(alive), armed = generation](boost::system::error_code ec) {
      if (ec || alive.expired() || armed != generation) return;
      callback(this, userdata);  // may free or re-arm this timeout
    });
  }

  asio::steady_timer timer;
  AvahiTimeoutCallback callback;
  void* userdata;
  unsigned generation = 0;
  std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
};

namespace tolka::desktop {

namespace {

// Avahi's own texts ("Daemon not running") as one line a user can act on.
std::string avahiReason(int error) {
  switch (error) {
    case AVAHI_ERR_NO_DAEMON: return "the Avahi daemon is not running (install or start avahi-daemon)";
    case AVAHI_ERR_DISCONNECTED: return "the Avahi daemon stopped";
    default: return std::string("Avahi: ") + avahi_strerror(error);
  }
}

// userdata is the pointer to AsioPoll's executor_ set in its constructor.
asio::any_io_executor& executorOf(const AvahiPoll* api) { return *static_cast<asio::any_io_executor*>(api->userdata); }

// Avahi's poll interface on an Asio executor.
class AsioPoll {
 public:
  explicit AsioPoll(asio::any_io_executor executor) : executor_(std::move(executor)) {
    // Points into this very object, which is why it can be neither copied nor moved.
    api_.userdata = &executor_;
    api_.watch_new = [](const AvahiPoll* api, int fd, AvahiWatchEvent event, AvahiWatchCallback callback,
                        void* userdata) {
      auto* watch = new AvahiWatch(executorOf(api), fd, event, callback, userdata);
      watch->arm();
      return watch;
    };
    // Interest that is taken away leaves its pending wait alone; happen() filters the event when
    // it comes.
    api_.watch_update = [](AvahiWatch* watch, AvahiWatchEvent event) {
      watch->wanted = event;
      watch->arm();
    };
    api_.watch_get_events = [](AvahiWatch* watch) { return watch->happened; };
    api_.watch_free = [](AvahiWatch* watch) { delete watch; };
    api_.timeout_new = [](const AvahiPoll* api, const timeval* tv, AvahiTimeoutCallback callback, void* userdata) {
      auto* timeout = new AvahiTimeout(executorOf(api), callback, userdata);
      // With a null tv the timeout exists but stays unarmed until timeout_update gives it a time.
      timeout->set(tv);
      return timeout;
    };
    api_.timeout_update = [](AvahiTimeout* timeout, const timeval* tv) { timeout->set(tv); };
    api_.timeout_free = [](AvahiTimeout* timeout) { delete timeout; };
  }
  AsioPoll(const AsioPoll&) = delete;
  AsioPoll& operator=(const AsioPoll&) = delete;

  const AvahiPoll* api() const { return &api_; }

 private:
  asio::any_io_executor executor_;
  AvahiPoll api_{};
};

// One service on the network, in the order prepare(), start(), stop(). The first two each open a
// new settled_, start an Avahi operation and suspend until a callback settles it; start() needs
// the client that prepare() made.
class AvahiAdvertisement : public Advertisement {
 public:
  AvahiAdvertisement(asio::any_io_executor executor, ServiceDescription service)
      : executor_(executor), poll_(executor), service_(std::move(service)) {}

  ~AvahiAdvertisement() override { release(); }

  // Connects to the daemon and waits until it has its host name.
  asio::awaitable<void> prepare() override {
    // Must exist before the client does: avahi_client_new may call onClient before it returns, and
    // settle() ignores a state that arrives without a signal.
    settled_.emplace(executor_);
    int error = 0;
    // Without the AVAHI_CLIENT_NO_FAIL flag a missing daemon is an immediate error instead of a
    // wait for it to appear.
    client_ = avahi_client_new(poll_.api(), AvahiClientFlags(0), &AvahiAdvertisement::onClient, this, &error);
    if (!client_) throw AdvertiseError(avahiReason(error));
    co_await settled_->wait();
    if (failure_) throw AdvertiseError(*failure_);
  }

  // Publishes the service and waits until the network has accepted the name.
  asio::awaitable<void> start() override {
    settled_.emplace(executor_);
    group_ = avahi_entry_group_new(client_, &AvahiAdvertisement::onGroup, this);
    if (!group_) throw AdvertiseError(clientError());
    AvahiStringList* txt = nullptr;
    for (const auto& attribute : service_.txt) {
      txt = avahi_string_list_add_pair(txt, attribute.first.c_str(), attribute.second.c_str());
    }
    // Each added pair goes to the front of the list, so a, b is stored as b, a; reversing restores
    // the order of service_.txt.
    txt = avahi_string_list_reverse(txt);
    // Loopback-only advertising is limited to the lo interface and IPv4; otherwise Avahi chooses
    // among all interfaces and both protocols.
    const AvahiIfIndex interface =
        service_.loopbackOnly ? static_cast<AvahiIfIndex>(if_nametoindex("lo")) : AVAHI_IF_UNSPEC;
    const AvahiProtocol protocol = service_.loopbackOnly ? AVAHI_PROTO_INET : AVAHI_PROTO_UNSPEC;
    const int added = avahi_entry_group_add_service_strlst(group_, interface, protocol, AvahiPublishFlags(0), service_.name.c_str(),
                                                           service_.type.c_str(), nullptr, nullptr, service_.port, txt);
    // The list remains ours after the call, and freeing it before the error test covers both
    // outcomes.
    avahi_string_list_free(txt);
    // Adding only fills the group; the commit starts publishing, and its outcome arrives in
    // onGroup.
    if (added < 0 || avahi_entry_group_commit(group_) < 0) throw AdvertiseError(clientError());
    co_await settled_->wait();
    if (failure_) throw AdvertiseError(*failure_);
  }

  asio::awaitable<void> stop() override {
    release();
    co_return;
  }

 private:
  // May run while client_ is still null, inside avahi_client_new, so it reads the error from its
  // argument. States not named here, such as connecting or registering, keep the step waiting.
  static void onClient(AvahiClient* client, AvahiClientState state, void* self) {
    auto& me = *static_cast<AvahiAdvertisement*>(self);
    if (state == AVAHI_CLIENT_S_RUNNING) {
      me.settle(std::nullopt);
    } else if (state == AVAHI_CLIENT_FAILURE) {
      me.settle(avahiReason(avahi_client_errno(client)));
    } else if (state == AVAHI_CLIENT_S_COLLISION) {
      me.settle("The computer's name is already in use on the network");
    }
  }

  static void onGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
    auto& me = *static_cast<AvahiAdvertisement*>(self);
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
      me.settle(std::nullopt);
    } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
      me.settle("Another service on the network already uses the name \"" + me.service_.name + "\"");
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
      me.settle(avahiReason(avahi_client_errno(avahi_entry_group_get_client(group))));
    }
  }

  // The first outcome of the current step counts; later state changes are not acted on.
  void settle(std::optional<std::string> failure) {
    // Success passes nullopt, which also clears failure_.
    if (!settled_ || settled_->isSet()) return;
    failure_ = std::move(failure);
    settled_->set();
  }

  // Needs a live client_, so it is for errors after prepare() has created one.
  std::string clientError() const { return avahiReason(avahi_client_errno(client_)); }

  void release() {
    // The group goes first, because freeing the client frees its groups too and would leave group_
    // dangling. The null pointers make a second call harmless, as when the destructor follows
    // stop().
    if (group_) avahi_entry_group_free(group_);
    group_ = nullptr;
    if (client_) avahi_client_free(client_);
    client_ = nullptr;
  }

  asio::any_io_executor executor_;
  // Declared before client_ and alive until after the destructor's release(): freeing the client
  // calls back into this poll to free its watches and timeouts.
  AsioPoll poll_;
  ServiceDescription service_;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
  // Replaced at the start of each step, so an outcome belongs to the step that is waiting.
  std::optional<core::Signal> settled_;
  std::optional<std::string> failure_;
};

class AvahiBroadcaster : public Broadcaster {
 public:
  // Only stores the description; the daemon is first contacted in prepare().
  std::unique_ptr<Advertisement> create(asio::any_io_executor executor, ServiceDescription service) override {
    return std::make_unique<AvahiAdvertisement>(std::move(executor), std::move(service));
  }
};

}  // namespace

std::unique_ptr<Broadcaster> systemBroadcaster() { return std::make_unique<AvahiBroadcaster>(); }

}  // namespace tolka::desktop
