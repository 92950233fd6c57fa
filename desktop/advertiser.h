#pragma once
// Announcing the service by multicast DNS (DNS-SD), so phones find the computer by name.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolka::desktop {

struct ServiceDescription {
  std::string name;  // instance name
  std::string type;  // "_tolka._tcp"
  std::uint16_t port = 0;
  std::vector<std::pair<std::string, std::string>> txt;
  // Announced on the loopback interface only: the service listens on 127.0.0.1 and phones on the
  // network could not reach it.
  bool loopbackOnly = false;
};

// The record this program announces: its display name, "_tolka._tcp", the listening port, the
// receiver id and version 1 of the record.
ServiceDescription tolkaService(std::string name, std::uint16_t port, std::string receiverId,
                                bool loopbackOnly = false);

// The broadcaster failed; the message is one line meant for the user.
class AdvertiseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Advertisement {
 public:
  virtual ~Advertisement() = default;
  // Prepare and start fail with AdvertiseError; stop is only called after a successful start.
  virtual boost::asio::awaitable<void> prepare() = 0;
  virtual boost::asio::awaitable<void> start() = 0;
  virtual boost::asio::awaitable<void> stop() = 0;
};

class Broadcaster {
 public:
  virtual ~Broadcaster() = default;
  // Does no I/O.
  virtual std::unique_ptr<Advertisement> create(boost::asio::any_io_executor executor,
                                                ServiceDescription service) = 0;
};

// The system's responder: Avahi on Linux, DNS-SD registration on Windows.
std::unique_ptr<Broadcaster> systemBroadcaster();

}  // namespace tolka::desktop
