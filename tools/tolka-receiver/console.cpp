#include "tools/tolka-receiver/console.h"

#include "core/system.h"
#include "tools/tolka-receiver/qr_text.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <ostream>

namespace tolka::tools {

namespace asio = boost::asio;

namespace {

constexpr const char* helpText =
    "Commands:\n"
    "  pair                      show a new pairing code\n"
    "  devices                   list the paired phones\n"
    "  unpair NAME-OR-ID         remove a paired phone\n"
    "  cancel TRANSFER-ID        cancel an incoming transfer\n"
    "  help                      this list\n"
    "  quit                      stop the receiver\n";

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Console::Console(core::TolkaReceiver& receiver, asio::signal_set& stopSignals, std::ostream& out,
                 bool loopbackOnly, bool drawQr)
    : receiver_(receiver), stopSignals_(stopSignals), out_(out), loopbackOnly_(loopbackOnly), drawQr_(drawQr) {}

asio::awaitable<bool> Console::approve(core::DeviceInfo phone) {
  auto answer = pendingAnswer_ = std::make_shared<core::OneShot<bool>>(co_await asio::this_coro::executor);
  out_ << "Pair with \"" << phone.name << "\" (" << phone.platform << ")? [y/N] " << std::flush;
  const std::optional<bool> approved = co_await answer->wait(answerTime);
  if (pendingAnswer_ == answer) pendingAnswer_.reset();
  if (!approved) out_ << "\nNo answer; pairing declined" << std::endl;
  co_return approved.value_or(false);
}

void Console::onLine(const std::string& line) {
  if (pendingAnswer_) {
    const std::string answer = lowered(line);
    pendingAnswer_->set(answer == "y" || answer == "yes");
    pendingAnswer_.reset();
    return;
  }
  const std::size_t space = line.find(' ');
  const std::size_t argumentStart = line.find_first_not_of(' ', space);
  runCommand(line.substr(0, space), argumentStart == std::string::npos ? "" : line.substr(argumentStart));
}

void Console::runCommand(const std::string& command, const std::string& argument) {
  const auto executor = stopSignals_.get_executor();
  if (command.empty()) return;
  if (command == "quit") {
    stopSignals_.cancel();
  } else if (command == "help") {
    out_ << helpText << std::flush;
  } else if (command == "pair") {
    showInvite();
  } else if (command == "devices") {
    listDevices();
  } else if (command == "unpair" && !argument.empty()) {
    asio::co_spawn(executor, unpair(argument), asio::detached);
  } else if (command == "cancel" && !argument.empty()) {
    asio::co_spawn(executor, cancel(argument), asio::detached);
  } else if (command == "unpair" || command == "cancel") {
    out_ << "Usage: " << command << (command == "unpair" ? " NAME-OR-ID" : " TRANSFER-ID") << std::endl;
  } else {
    out_ << "Unknown command \"" << command << "\"; type help for the list" << std::endl;
  }
}

void Console::showInvite() {
  std::vector<std::string> addresses;
  try {
    if (!loopbackOnly_) addresses = core::localIPv4Addresses();
  } catch (const std::exception& e) {
    out_ << "Could not list the network addresses: " << e.what() << std::endl;
  }
  if (addresses.empty()) addresses = {"127.0.0.1"};
  const std::string uri = receiver_.createInvite(addresses).toUri();
  out_ << uri << "\n";
  if (drawQr_) out_ << qrTerminalText(uri);
  out_ << "Scan it with the phone within 5 minutes, or type pair for a new code" << std::endl;
}

void Console::listDevices() {
  const auto devices = receiver_.store.devices();
  if (devices.empty()) out_ << "No paired phones\n";
  for (const core::PairedDevice& device : devices) {
    out_ << device.name << " · " << device.platform << " · id " << device.id << "\n";
  }
  out_ << std::flush;
}

asio::awaitable<void> Console::unpair(std::string nameOrId) {
  std::vector<core::PairedDevice> matches;
  for (const core::PairedDevice& device : receiver_.store.devices()) {
    if (device.id == nameOrId || device.name == nameOrId) matches.push_back(device);
  }
  if (matches.size() != 1) {
    out_ << (matches.empty() ? "No paired phone is called \"" : "Several phones are called \"") << nameOrId
         << (matches.empty() ? "\"" : "\"; give its id") << std::endl;
    co_return;
  }
  try {
    co_await receiver_.unpair(matches[0].id);
    out_ << "Unpaired " << matches[0].name << std::endl;
  } catch (const std::exception& e) {
    out_ << "Could not unpair " << matches[0].name << ": " << e.what() << std::endl;
  }
}

asio::awaitable<void> Console::cancel(std::string transferId) {
  if (!core::isValidTransferId(transferId)) {
    out_ << "\"" << transferId << "\" is not a transfer id" << std::endl;
    co_return;
  }
  co_await receiver_.cancelTransfer(transferId);
}

void Console::onEvent(const core::ReceiverEvent& event) {
  const std::string& phone = core::deviceOf(event).name;
  if (const auto* saved = std::get_if<core::FileSaved>(&event)) {
    out_ << "Received " << saved->file.string() << " from " << phone << std::endl;
  } else if (const auto* finished = std::get_if<core::TransferFinished>(&event)) {
    out_ << "Transfer " << finished->transferId << " from " << phone << " finished: " << finished->files.size()
         << (finished->files.size() == 1 ? " file" : " files") << std::endl;
  } else if (const auto* cancelled = std::get_if<core::TransferCancelled>(&event)) {
    out_ << "Transfer " << cancelled->transferId << " from " << phone << " was cancelled "
         << (cancelled->byPhone ? "on the phone" : "on the computer") << std::endl;
  } else if (std::holds_alternative<core::DevicePaired>(event)) {
    out_ << "Paired with " << phone << std::endl;
  }
}

}  // namespace tolka::tools
