// tolka-receiver: the computer side of Tolka without a window. Phones pair with it and send
// files to its save folder; commands are read from standard input, and the owner's own
// `tolka-receiver pair`, `devices`, `unpair` and `status` reach it through its control socket.
#include "core/data_folder_lock.h"
#include "core/log.h"
#include "desktop/desktop_app.h"
#include "tools/terminal.h"
#include "tools/tolka-receiver/console.h"
#include "tools/tolka-receiver/control.h"
#include "desktop/port_memory.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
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

bool isControlCommand(std::string_view argument) {
  return argument == "pair" || argument == "devices" || argument == "unpair" || argument == "status";
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  std::vector<std::string> command;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!command.empty() || isControlCommand(argument)) {
      command.emplace_back(argument);
    } else if (argument == "--help" || argument == "-h") {
      tools::printUsage(std::cout);
      return 0;
    } else if (argument == "--verbose" || argument == "-v") {
      verbose = true;
    } else {
      std::cerr << "tolka-receiver: unknown argument " << argument << "; see tolka-receiver --help\n";
      return 2;
    }
  }
  desktop::Environment environment;
  std::optional<core::DataFolderLock> lock;
  try {
    environment = desktop::Environment::read();
    if (!command.empty()) return tools::runControlCommand(command, environment);
    lock.emplace(environment.dataFolder, "tolka-receiver", tools::stopCommand("tolka-receiver"));
  } catch (const std::filesystem::filesystem_error& e) {
    // The library's text names its own call; the user needs the path and what is wrong with it.
    std::cerr << "tolka-receiver: cannot use " << e.path1().string() << ": " << e.code().message() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tolka-receiver: " << e.what() << "\n";
    return 1;
  }
  if (!lock->taken()) {
    std::cerr << "tolka-receiver: " << core::alreadyRunningText(lock->holder(), environment.dataFolder) << "\n";
    return core::alreadyRunningStatus;
  }
  core::configureLogging({.program = "tolka-receiver",
                          .folder = environment.dataFolder / "logs",
                          .errorsLevel = verbose ? spdlog::level::debug : spdlog::level::warn});

  asio::io_context io;
  desktop::DesktopOptions options;
  options.environment = environment;
  // Starting at sign-in belongs to the desktop program; a command-line tool never installs itself.
  options.startup = nullptr;
  options.receiver.fallbackPort = desktop::rememberedPort(environment.dataFolder);
  tools::Console console(std::cout, std::cerr,
                         {.engine = io.get_executor(),
                          .drawQr = tools::isTerminal(tools::Stream::output),
                          .outputIsLog = tools::outputGoesToJournal(),
                          .fallbackPort = options.receiver.fallbackPort,
                          .inviteLifetime = options.receiver.inviteLifetime},
                         [&io] { io.stop(); });
  std::unique_ptr<desktop::DesktopApp> app;
  std::unique_ptr<tools::ControlServer> control;
  int loadStatus = 0;
  // The controller lives on the engine thread from its first step.
  asio::post(io, [&] {
    try {
      app = desktop::DesktopApp::load(io.get_executor(), options);
    } catch (const std::exception& e) {
      std::cerr << "tolka-receiver: " << e.what() << "\n";
      loadStatus = 1;
      io.stop();
      return;
    }
    console.attach(*app);
    try {
      control = tools::serveControl(
          io, *app, environment,
          {.pairingByClient = [&console](bool byClient) { console.pairingByClient(byClient); },
           .inviteLifetime = options.receiver.inviteLifetime});
    } catch (const std::exception&) {
      // The receiver works without it; only tolka-receiver pair and its siblings cannot reach it.
      core::logAbsorbed(core::LogArea::service, "no control socket for tolka-receiver pair");
    }
    app->listen([&console, &control](const std::shared_ptr<const desktop::AppState>& state) {
      console.onState(state);
      if (control) control->onState(state);
    });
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
