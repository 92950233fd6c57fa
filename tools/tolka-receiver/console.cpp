#include "tools/tolka-receiver/console.h"

#include "core/format.h"
#include "core/system.h"
#include "tools/tolka-receiver/qr_text.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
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
    "  help                            this list\n"
    "  quit                            stop the receiver\n";

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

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

std::string countOf(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int percentOf(std::int64_t done, std::int64_t total) {
  return total > 0 ? static_cast<int>(done * 100 / total) : 100;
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
  } else if (command == "outbox") {
    listOutbox();
  } else if (command == "unpair" && !argument.empty()) {
    asio::co_spawn(executor, unpair(argument), asio::detached);
  } else if (command == "cancel" && !argument.empty()) {
    asio::co_spawn(executor, cancel(argument), asio::detached);
  } else if (command == "cancel-outgoing" && !argument.empty()) {
    asio::co_spawn(executor, cancelOutgoing(argument), asio::detached);
  } else if (command == "send") {
    std::optional<std::vector<std::string>> words = splitWords(argument);
    if (!words) {
      out_ << "A quote is left open" << std::endl;
    } else if (words->size() < 2) {
      out_ << "Usage: send NAME-OR-ID PATH..." << std::endl;
    } else {
      asio::co_spawn(executor, send(std::move(*words)), asio::detached);
    }
  } else if (command == "unpair") {
    out_ << "Usage: unpair NAME-OR-ID" << std::endl;
  } else if (command == "cancel" || command == "cancel-outgoing") {
    out_ << "Usage: " << command << " TRANSFER-ID" << std::endl;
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

std::optional<core::PairedDevice> Console::findPhone(const std::string& nameOrId) {
  std::vector<core::PairedDevice> matches;
  for (const core::PairedDevice& device : receiver_.store.devices()) {
    if (device.id == nameOrId || device.name == nameOrId) matches.push_back(device);
  }
  if (matches.size() == 1) return matches[0];
  out_ << (matches.empty() ? "No paired phone is called \"" : "Several phones are called \"") << nameOrId
       << (matches.empty() ? "\"" : "\"; give its id") << std::endl;
  return std::nullopt;
}

asio::awaitable<void> Console::unpair(std::string nameOrId) {
  const std::optional<core::PairedDevice> phone = findPhone(nameOrId);
  if (!phone) co_return;
  try {
    co_await receiver_.unpair(phone->id);
    out_ << "Unpaired " << phone->name << std::endl;
  } catch (const std::exception& e) {
    out_ << "Could not unpair " << phone->name << ": " << e.what() << std::endl;
  }
}

asio::awaitable<void> Console::cancel(std::string transferId) {
  if (!core::isValidTransferId(transferId)) {
    out_ << "\"" << transferId << "\" is not a transfer id" << std::endl;
    co_return;
  }
  co_await receiver_.cancelTransfer(transferId);
}

asio::awaitable<void> Console::send(std::vector<std::string> words) {
  const std::optional<core::PairedDevice> phone = findPhone(words[0]);
  if (!phone) co_return;
  const std::vector<std::filesystem::path> files(words.begin() + 1, words.end());
  try {
    const core::OutgoingTransfer transfer = co_await receiver_.sendTo(*phone, files);
    out_ << "Queued " << countOf(transfer.files.size(), "file", "files") << " ("
         << core::formatBytes(transfer.totalBytes()) << ") for " << phone->name << " · transfer " << transfer.id
         << std::endl;
  } catch (const std::exception& e) {
    out_ << "Could not queue the files: " << e.what() << std::endl;
  }
}

asio::awaitable<void> Console::cancelOutgoing(std::string transferId) {
  bool queued = false;
  for (const core::OutgoingTransfer& transfer : receiver_.outgoing()) queued = queued || transfer.id == transferId;
  if (!queued) {
    out_ << "No queued transfer has the id \"" << transferId << "\"" << std::endl;
    co_return;
  }
  co_await receiver_.cancelOutgoing(transferId);
}

void Console::listOutbox() {
  const std::vector<core::OutgoingTransfer> transfers = receiver_.outgoing();
  if (transfers.empty()) out_ << "Nothing is queued for phones\n";
  const std::vector<core::PairedDevice> devices = receiver_.store.devices();
  for (const core::OutgoingTransfer& transfer : transfers) {
    std::string phone = transfer.deviceId;
    for (const core::PairedDevice& device : devices) {
      if (device.id == transfer.deviceId) phone = device.name;
    }
    const auto confirmed = std::count_if(transfer.files.begin(), transfer.files.end(),
                                         [](const core::OutgoingFile& f) { return f.done; });
    out_ << transfer.id << " · to " << phone << " · " << countOf(transfer.files.size(), "file", "files") << " · "
         << core::formatBytes(transfer.totalBytes()) << " · " << confirmed << " confirmed";
    if (const auto it = sending_.find(transfer.id); it != sending_.end()) {
      out_ << " · " << percentOf(it->second.latest.bytesDone, it->second.latest.totalBytes) << "% sent";
    } else {
      out_ << " · not fetched yet";
    }
    out_ << "\n";
  }
  out_ << std::flush;
}

void Console::showProgress(const core::OutgoingProgress& progress) {
  Sending& sending = sending_[progress.transferId];
  sending.latest = progress;
  const auto now = std::chrono::steady_clock::now();
  if (sending.printedAt && now - *sending.printedAt < progressLineInterval) return;
  sending.printedAt = now;
  out_ << "Sending " << progress.transferId << " to " << progress.device.name << ": "
       << percentOf(progress.bytesDone, progress.totalBytes) << "% (" << core::formatBytes(progress.bytesDone)
       << " of " << core::formatBytes(progress.totalBytes) << ")" << std::endl;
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
  } else if (const auto* progress = std::get_if<core::OutgoingProgress>(&event)) {
    showProgress(*progress);
  } else if (const auto* sent = std::get_if<core::OutgoingFinished>(&event)) {
    sending_.erase(sent->transferId);
    out_ << "Transfer " << sent->transferId << " to " << phone << " finished: the phone has every file" << std::endl;
  } else if (const auto* withdrawn = std::get_if<core::OutgoingCancelled>(&event)) {
    sending_.erase(withdrawn->transferId);
    out_ << "Transfer " << withdrawn->transferId << " to " << phone << " was "
         << (withdrawn->byPhone ? "declined on the phone" : "cancelled on the computer") << std::endl;
  }
}

}  // namespace tolka::tools
