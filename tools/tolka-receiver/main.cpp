// tolka-receiver: the computer side of Tolka without a window. Phones pair with it and send
// files to its save folder; commands are read from standard input.
#include "core/log.h"
#include "desktop/desktop_app.h"
#include "tools/terminal.h"
#include "tools/tolka-receiver/console.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string_view>
#include <thread>

namespace asio = boost::asio;
using namespace tolka;

namespace {

// Standard input may be a file or /dev/null, which the event loop cannot watch, so lines are
// read on a thread of their own and handed to the engine one by one. The end of the input does
// not stop the receiver: as a service it runs with no input at all.
void readLines(asio::io_context& io, std::function<void(std::string)> onLine) {
  std::thread([&io, onLine = std::move(onLine)] {
    for (std::string line; std::getline(std::cin, line);) {
      asio::post(io, [onLine, line] { onLine(line); });
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      tools::printUsage(std::cout);
      return 0;
    }
    if (argument == "--verbose" || argument == "-v") {
      verbose = true;
      continue;
    }
    std::cerr << "tolka-receiver: unknown argument " << argument << "; see tolka-receiver --help\n";
    return 2;
  }
  asio::io_context io;
  tools::Console console(std::cout, std::cerr, tools::isTerminal(tools::Stream::output), [&io] { io.stop(); });
  std::unique_ptr<desktop::DesktopApp> app;
  int loadStatus = 0;
  // The controller lives on the engine thread from its first step.
  asio::post(io, [&] {
    try {
      desktop::DesktopOptions options;
      options.environment = desktop::Environment::read();
      core::configureLogging({.folder = options.environment->dataFolder / "logs",
                              .errorsLevel = verbose ? spdlog::level::debug : spdlog::level::warn});
      // Starting at sign-in belongs to the desktop program; a command-line tool never installs itself.
      options.startup = nullptr;
      app = desktop::DesktopApp::load(io.get_executor(), std::move(options));
    } catch (const std::exception& e) {
      std::cerr << "tolka-receiver: " << e.what() << "\n";
      loadStatus = 1;
      io.stop();
      return;
    }
    console.attach(*app);
    app->listen([&console](const std::shared_ptr<const desktop::AppState>& state) { console.onState(state); });
    console.start();
  });

  asio::signal_set stopSignals(io, SIGINT, SIGTERM);
  stopSignals.async_wait([&console](boost::system::error_code error, int) {
    if (!error) console.quit();
  });
  readLines(io, [&console](const std::string& line) { console.onLine(line); });
  io.run();
  // The input thread may still be blocked reading; leave without destroying what it posts to.
  std::exit(loadStatus != 0 ? loadStatus : console.exitStatus());
}
