#include "tools/tolka-receiver/console.h"

#include "core/format.h"
#include "core/protocol.h"
#include "core/text.h"
#include "tools/tolka-receiver/texts.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <ostream>

namespace tolka::tools {

namespace asio = boost::asio;

namespace {

constexpr const char* helpText =
    "Commands:\n"
    "  pair                            show a new pairing code\n"
    "  devices                         list the paired phones\n"
    "  unpair NAME-OR-ID               remove a paired phone\n"
    "  cancel TRANSFER-ID              cancel an incoming transfer\n"
    "  send NAME-OR-ID PATH...         queue files for a phone (\"quote\" names with spaces)\n"
    "  outbox                          list the transfers queued for phones\n"
    "  cancel-outgoing TRANSFER-ID     withdraw a queued transfer\n"
    "  files [TEXT]                    list the received files, newest first (names containing TEXT)\n"
    "  status                          the receiver's state, addresses, port and warnings\n"
    "  reset                           unpair every phone and forget every transfer\n"
    "  help                            this list\n"
    "  quit                            stop the receiver\n";

constexpr const char* firewallText =
    "Phones connect to this computer over the local network. If a firewall runs here, it may ask\n"
    "whether tolka-receiver may accept connections (or block them silently): allow it on private\n"
    "networks. Tolka only listens on your local network and only accepts phones you have paired.\n";

// Words separated by spaces; a part in double quotes keeps its spaces ("My Files/a b.jpg"). None
// when a quote is left open.
std::optional<std::vector<std::string>> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inWord) words.push_back(std::move(word));
  return words;
}

// "2026-12-16 14:05" in local time.
std::string localMinute(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  std::ostringstream text;
  text << std::put_time(&local, "%Y-%m-%d %H:%M");
  return text.str();
}

// Names the phone when there is one, counts them when there are more.
std::string resetQuestion(const std::vector<core::PairedDevice>& devices) {
  std::string who;
  if (devices.size() == 1) {
    who = "Unpair " + devices.front().name + ", forget";
  } else if (devices.size() > 1) {
    who = "Unpair all " + std::to_string(devices.size()) + " phones, forget";
  } else {
    who = "Forget";
  }
  return who + " every transfer and show a new pairing code? Received files stay. [y/N] ";
}

std::string outgoingStage(const desktop::OutgoingState& state) {
  if (state.finished) return "fetched";
  if (state.cancelled) return state.cancelledByPhone ? "declined" : "cancelled";
  if (state.progress) return std::to_string(percentOf(state.progress->bytesDone, state.progress->totalBytes)) + "% sent";
  return "not fetched yet";
}

}  // namespace

void printUsage(std::ostream& out) {
  out << "usage: tolka-receiver\n"
    "\n"
    "The computer side of Tolka without a window: phones on the local network pair with it and\n"
    "send files to its save folder, and fetch the files queued for them. It runs until Ctrl-C,\n"
    "SIGTERM or the command quit, and reads commands from standard input.\n"
    "\n"
    "Environment:\n"
    "  TOLKA_HOME=FOLDER    keep the data (and, by default, received files) in FOLDER\n"
    "  TOLKA_LOOPBACK=1     listen on 127.0.0.1 only\n"
    "\n"
      << helpText;
}

Console::Console(asio::any_io_executor executor, std::ostream& out, std::ostream& errors, bool drawQr,
                 std::function<void()> endProgram)
    : executor_(std::move(executor)),
      out_(out),
      errors_(errors),
      endProgram_(std::move(endProgram)),
      log_(out, drawQr) {}

void Console::attach(desktop::DesktopApp& app) {
  app_ = &app;
  log_.seed(app.state());
}

asio::awaitable<void> Console::run() {
  try {
    if (app_->needsFirewallExplanation()) {
      out_ << firewallText << std::flush;
      co_await app_->acknowledgeFirewall();
    } else {
      co_await app_->startIfReady();
    }
  } catch (const std::exception& e) {
    fail(e.what());
    co_return;
  }
  const std::shared_ptr<const desktop::AppState> state = app_->state();
  if (state->status == desktop::ReceiverStatus::failed) {
    fail(state->startError.value_or("the receiver did not start"));
    co_return;
  }
  app_->showPairingCode();
}

void Console::fail(const std::string& reason) {
  errors_ << "tolka-receiver: " << reason << std::endl;
  exitStatus_ = 1;
  quit();
}

void Console::quit() {
  if (quitting_) return;
  quitting_ = true;
  asio::co_spawn(executor_, app_->quit(), [this](std::exception_ptr failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      errors_ << "tolka-receiver: could not stop cleanly: " << e.what() << std::endl;
    }
    endProgram_();
  });
}

void Console::closeProgram() {
  out_ << "Stopped" << std::endl;
  endProgram_();
}

void Console::onState(const std::shared_ptr<const desktop::AppState>& state) {
  const bool asked = log_.shown().pairingRequest.has_value();
  log_.show(state);
  if (state->pairingRequest && !asked) {
    if (question_ == Question::reset) out_ << "\nNothing was reset\n";
    question_ = Question::pairing;
    out_ << "Pair with \"" << state->pairingRequest->name << "\" (" << state->pairingRequest->platform
         << ")? [y/N] " << std::flush;
  } else if (!state->pairingRequest && asked) {
    if (question_ == Question::pairing) {
      question_ = Question::none;
      out_ << "\nNo answer; pairing declined" << std::endl;
    }
  }
}

void Console::onLine(const std::string& line) {
  if (question_ != Question::none) {
    answer(line);
    return;
  }
  const std::size_t space = line.find(' ');
  const std::size_t argumentStart = line.find_first_not_of(' ', space);
  runCommand(line.substr(0, space), argumentStart == std::string::npos ? "" : line.substr(argumentStart));
}

void Console::answer(const std::string& line) {
  const std::string word = core::asciiLower(line);
  const bool yes = word == "y" || word == "yes";
  const Question question = std::exchange(question_, Question::none);
  if (question == Question::pairing) {
    app_->answerPairing(yes);
  } else if (yes) {
    spawn(app_->reset(), "Could not reset");
  } else {
    out_ << "Nothing was reset" << std::endl;
  }
}

void Console::runCommand(const std::string& command, const std::string& argument) {
  if (command.empty()) return;
  if (command == "quit") {
    quit();
  } else if (command == "help") {
    out_ << helpText << std::flush;
  } else if (command == "pair") {
    showPairingCode();
  } else if (command == "devices") {
    listDevices();
  } else if (command == "outbox") {
    listOutbox();
  } else if (command == "files") {
    listFiles(argument);
  } else if (command == "status") {
    showStatus();
  } else if (command == "reset") {
    question_ = Question::reset;
    out_ << resetQuestion(log_.shown().devices) << std::flush;
  } else if (command == "unpair" && !argument.empty()) {
    if (const std::optional<core::PairedDevice> phone = findPhone(argument)) {
      spawn(app_->unpair(phone->id), "Could not unpair " + phone->name);
    }
  } else if (command == "cancel" && !argument.empty()) {
    if (core::isValidTransferId(argument)) {
      spawn(app_->cancelTransfer(argument), "Could not cancel the transfer");
    } else {
      out_ << "\"" << argument << "\" is not a transfer id" << std::endl;
    }
  } else if (command == "cancel-outgoing" && !argument.empty()) {
    cancelOutgoing(argument);
  } else if (command == "send") {
    send(argument);
  } else if (command == "unpair") {
    out_ << "Usage: unpair NAME-OR-ID" << std::endl;
  } else if (command == "cancel" || command == "cancel-outgoing") {
    out_ << "Usage: " << command << " TRANSFER-ID" << std::endl;
  } else {
    out_ << "Unknown command \"" << command << "\"; type help for the list" << std::endl;
  }
}

void Console::spawn(asio::awaitable<void> action, std::string failure) {
  asio::co_spawn(executor_, std::move(action), [this, failure = std::move(failure)](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      out_ << failure << ": " << e.what() << std::endl;
    }
  });
}

void Console::showPairingCode() {
  if (log_.shown().status != desktop::ReceiverStatus::ready) {
    out_ << "The receiver is not ready: " << statusText(log_.shown().status) << std::endl;
    return;
  }
  app_->showPairingCode();
}

void Console::send(const std::string& argument) {
  std::optional<std::vector<std::string>> words = splitWords(argument);
  if (!words) {
    out_ << "A quote is left open" << std::endl;
  } else if (words->size() < 2) {
    out_ << "Usage: send NAME-OR-ID PATH..." << std::endl;
  } else if (const std::optional<core::PairedDevice> phone = findPhone(words->front())) {
    std::vector<std::filesystem::path> files(words->begin() + 1, words->end());
    spawn(app_->sendToPhone(*phone, std::move(files)), "Could not queue the files");
  }
}

void Console::cancelOutgoing(const std::string& transferId) {
  const desktop::OutgoingState* queued = desktop::findTransfer(log_.shown().outgoing, transferId);
  if (!queued || queued->ended()) {
    out_ << "No queued transfer has the id \"" << transferId << "\"" << std::endl;
    return;
  }
  spawn(app_->cancelOutgoing(transferId), "Could not cancel the transfer");
}

std::optional<core::PairedDevice> Console::findPhone(const std::string& nameOrId) {
  std::vector<core::PairedDevice> matches;
  for (const core::PairedDevice& device : log_.shown().devices) {
    if (device.id == nameOrId || device.name == nameOrId) matches.push_back(device);
  }
  if (matches.size() == 1) return matches[0];
  out_ << (matches.empty() ? "No paired phone is called \"" : "Several phones are called \"") << nameOrId
       << (matches.empty() ? "\"" : "\"; give its id") << std::endl;
  return std::nullopt;
}

void Console::listDevices() {
  if (log_.shown().devices.empty()) out_ << "No paired phones\n";
  for (const core::PairedDevice& device : log_.shown().devices) {
    out_ << device.name << " · " << device.platform << " · id " << device.id << "\n";
  }
  out_ << std::flush;
}

void Console::listOutbox() {
  if (log_.shown().outgoing.empty()) out_ << "Nothing is queued for phones\n";
  for (const desktop::OutgoingState& state : log_.shown().outgoing) {
    out_ << state.transfer.id << " · to " << state.deviceName << " · "
         << countOf(state.transfer.files.size(), "file", "files") << " · "
         << core::formatBytes(state.transfer.totalBytes()) << " · " << outgoingStage(state) << "\n";
  }
  out_ << std::flush;
}

void Console::listFiles(const std::string& query) {
  if (!log_.shown().libraryLoaded) {
    out_ << "The save folder " << log_.shown().libraryDir.string() << " is still being read" << std::endl;
    return;
  }
  const std::vector<desktop::LibraryFile> files = desktop::filterFiles(*log_.shown().files, std::nullopt, query);
  for (const desktop::LibraryFile& file : files) {
    out_ << localMinute(file.modified) << " · " << std::setw(9) << core::formatBytes(file.size) << " · " << file.name
         << "\n";
  }
  out_ << countOf(files.size(), "file", "files") << (query.empty() ? "" : " named like \"" + query + "\"") << " in "
       << log_.shown().libraryDir.string() << std::endl;
}

void Console::showStatus() {
  const desktop::AppState& state = log_.shown();
  out_ << "Name: " << state.name << "\n";
  out_ << "Status: " << statusText(state.status);
  if (state.startError) out_ << ": " << *state.startError;
  out_ << "\n";
  if (state.status == desktop::ReceiverStatus::ready) {
    std::string addresses;
    for (const std::string& address : state.addresses) addresses += (addresses.empty() ? "" : ", ") + address;
    out_ << "Address: " << (addresses.empty() ? "No network" : addresses)
         << (state.loopbackOnly ? " (TOLKA_LOOPBACK=1: this computer only)" : "") << "\n";
    if (state.port) out_ << "Port: " << *state.port << "\n";
    out_ << findingByNameText(state) << "\n";
  }
  out_ << "Save folder: " << state.settings.saveDir.string() << "\n";
  out_ << "Paired phones: " << state.devices.size() << "\n";
  if (state.networkWarnings.empty()) out_ << "No network warnings\n";
  for (const desktop::NetworkProblem& problem : state.networkWarnings) out_ << warningText(problem) << "\n";
  out_ << std::flush;
}

}  // namespace tolka::tools
