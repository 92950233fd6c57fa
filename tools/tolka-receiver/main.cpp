// tolka-receiver: the computer side of Tolka without a window. Phones pair with it and send
// files to its save folder; commands are read from standard input.
#include "core/device_store.h"
#include "core/identity.h"
#include "core/receiver.h"
#include "core/system.h"
#include "desktop/settings.h"
#include "tools/tolka-receiver/console.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <csignal>
#include <functional>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace asio = boost::asio;
using namespace tolka;

namespace {

// Standard input may be a file or /dev/null, which the event loop cannot watch, so lines are
// read on a thread of their own and handed to the engine one by one.
void readLines(asio::io_context& io, std::function<void(std::string)> onLine) {
  std::thread([&io, onLine = std::move(onLine)] {
    for (std::string line; std::getline(std::cin, line);) {
      asio::post(io, [onLine, line] { onLine(line); });
    }
  }).detach();
}

asio::awaitable<void> run(core::TolkaReceiver& receiver, tools::Console& console, asio::signal_set& stopSignals,
                          int& status) {
  try {
    co_await receiver.start();
  } catch (const std::exception& e) {
    std::cerr << "tolka-receiver: " << e.what() << "\n";
    status = 1;
    co_return;
  }
  const std::uint16_t port = receiver.port();
  const std::uint16_t preferred = core::ReceiverOptions{}.preferredPort;
  if (port != preferred) std::cout << "Port " << preferred << " is taken; using port " << port << " instead\n";
  std::cout << "Tolka is receiving as \"" << receiver.name << "\" on port " << port << " · fingerprint "
            << receiver.identity.fingerprint << std::endl;
  console.showInvite();
  co_await stopSignals.async_wait(asio::as_tuple(asio::use_awaitable));
  co_await receiver.stop();
  std::cout << "Stopped" << std::endl;
}

}  // namespace

int main() {
  asio::io_context io;
  std::filesystem::path data, saveDir;
  std::optional<core::ReceiverIdentity> identity;
  std::optional<core::PairedDeviceStore> store;
  try {
    data = desktop::dataFolder();
    saveDir = desktop::defaultSaveDir();
    identity = core::ReceiverIdentity::loadOrCreate(data / "identity.json");
    store = core::PairedDeviceStore::load(data / "devices.json");
  } catch (const std::exception& e) {
    std::cerr << "tolka-receiver: " << e.what() << "\n";
    return 1;
  }
  const bool loopbackOnly = desktop::loopbackOnly();
  std::optional<asio::ip::address> bindAddress;
  if (loopbackOnly) bindAddress = asio::ip::address_v4::loopback();

  asio::signal_set stopSignals(io, SIGINT, SIGTERM);
  tools::Console* console = nullptr;
  core::TolkaReceiver receiver(
      io.get_executor(), bindAddress, [&console](core::DeviceInfo phone) { return console->approve(std::move(phone)); },
      std::move(*store), std::move(*identity), core::displayName(), data / "outbox", saveDir);
  tools::Console terminal(receiver, stopSignals, std::cout, loopbackOnly, ::isatty(STDOUT_FILENO) == 1);
  console = &terminal;
  auto subscription = receiver.events().subscribe([&terminal](const core::ReceiverEvent& e) { terminal.onEvent(e); });

  int status = 0;
  readLines(io, [&terminal](const std::string& line) { terminal.onLine(line); });
  asio::co_spawn(io, run(receiver, terminal, stopSignals, status), asio::detached);
  io.run();
  // The input thread may still be blocked reading; leave without destroying what it posts to.
  std::exit(status);
}
