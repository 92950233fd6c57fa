/*
 * Runs the receiver's text interface: typed lines become actions dispatched to the app, and the
 * app's state snapshots become printed lines and questions. attach must come first, because the
 * other methods use app_ without checking it. onState passes each snapshot to log_, and the
 * commands read the last one back through log_.shown(). question_ decides whether the next line is
 * an answer or a command. started_, quitting_ and closed_ mark the stages of the run; once closed_
 * is set, snapshots are ignored.
 */
#include "tools/tolka-receiver/console.h"

#include "core/format.h"
#include "core/protocol.h"
#include "core/text.h"
#include "tools/terminal.h"
#include "tools/tolka-receiver/texts.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <ostream>

namespace tolka::tools {

namespace {

using core::printable;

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
  // inWord is kept apart from word being empty, so that "" typed as an argument still counts as a
  // word. For example, "My Phone" a.jpg gives the two words My Phone and a.jpg, without the
  // quotes.
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      // A quote only switches the mode and does not end the word, so a" b"c is the single word a
      // bc.
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is cleared before the next word is
      // collected.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return std::nullopt;
  // The last word has no space after it to end it.
  if (inWord) words.push_back(std::move(word));
  return words;
}

// "2026-12-16 14:05" in local time.
std::string localMinute(std::chrono::system_clock::time_point time) {
  const std::tm local = localTime(time);
  std::ostringstream text;
  text << std::put_time(&local, "%Y-%m-%d %H:%M");
  return text.str();
}

// Names the phone when there is one, counts them when there are more.
std::string resetQuestion(const std::vector<desktop::Phone>& devices) {
  std::string who;
  if (devices.size() == 1) {
    who = "Unpair " + printable(devices.front().name) + ", forget";
  } else if (devices.size() > 1) {
    who = "Unpair all " + std::to_string(devices.size()) + " phones, forget";
  } else {
    who = "Forget";
  }
  // Each beginning ends in the verb "forget", so this one ending fits no phone, one phone or
  // several.
  return who + " every transfer and show a new pairing code? Received files stay. [y/N] ";
}

// Every stage but running has a fixed text; a running transfer leaves the switch and is shown by
// its percentage.
std::string outgoingStage(const desktop::OutgoingState& state) {
  switch (state.stage) {
    case desktop::TransferStage::finished: return "fetched";
    case desktop::TransferStage::cancelledByPhone: return "declined";
    case desktop::TransferStage::cancelledHere: return "cancelled";
    case desktop::TransferStage::waiting: return "not fetched yet";
    case desktop::TransferStage::running: break;
  }
  // progress is dereferenced unchecked, so it must be set whenever the stage is running.
  return std::to_string(percentOf(state.progress->bytesDone, state.progress->totalBytes)) + "% sent";
}

}  // namespace

void printUsage(std::ostream& out) {
  out << "usage: tolka-receiver [--verbose]\n"
    "\n"
    "The computer side of Tolka without a window: phones on the local network pair with it and\n"
    "send files to its save folder, and fetch the files queued for them. It runs until Ctrl-C,\n"
    "SIGTERM or the command quit, and reads commands from standard input.\n"
    "\n"
    "Environment:\n"
    "  TOLKA_HOME=FOLDER    keep the data (and, by default, received files) in FOLDER\n"
    "  TOLKA_LOOPBACK=1     listen on 127.0.0.1 only\n"
    "\n"
    "Options:\n"
    "  -v, --verbose        log every request and transfer on standard error, not only problems\n"
    "                       (the full log is always kept in the data folder's logs/tolka.log)\n"
    "\n"
      << helpText;
}

Console::Console(std::ostream& out, std::ostream& errors, bool drawQr, std::function<void()> endProgram)
    : out_(out),
      errors_(errors),
      endProgram_(std::move(endProgram)),
      log_(out, drawQr) {}

// Keeps only a pointer, so the app must outlive its use here. Seeding the log gives log_.shown() a
// state before the first snapshot arrives, which start relies on.
void Console::attach(desktop::DesktopApp& app) {
  app_ = &app;
  log_.seed(app.state());
}

// Dispatches exactly one of two actions: the acknowledgement when the firewall text had to be
// shown, else the plain start.
void Console::start() {
  if (log_.shown().needsFirewallExplanation) {
    out_ << firewallText << std::flush;
    app_->dispatch(desktop::AcknowledgeFirewall{});
  } else {
    app_->dispatch(desktop::StartIfReady{});
  }
}

// Ends the run with exit status 1. The program does not stop here: quit only asks the app to stop,
// and closeProgram follows when a snapshot reports it stopped.
void Console::fail(const std::string& reason) {
  errors_ << "tolka-receiver: " << reason << std::endl;
  exitStatus_ = 1;
  quit();
}

void Console::quit() {
  // The command, a failure and other callers may all ask to quit; only the first request is
  // dispatched.
  if (quitting_) return;
  quitting_ = true;
  app_->dispatch(desktop::Quit{});
}

void Console::showError(const std::string& title, const std::string& reason) {
  // Before the service is ready, the only action is starting it: without it there is no receiver.
  if (!started_ && !quitting_) {
    // fail sets quitting_, so a second error arriving during the shutdown is printed below instead
    // of failing again.
    fail(reason);
    return;
  }
  out_ << title << ": " << reason << std::endl;
}

void Console::closeProgram() {
  // Several snapshots may report the stopped stage, but endProgram_ must run once.
  if (std::exchange(closed_, true)) return;
  out_ << "Stopped" << std::endl;
  endProgram_();
}

// Takes each snapshot in a fixed order: log, new errors, end of the program, start, pairing
// question. It is called for new snapshots and also by onLine, so the same state may come twice;
// the flags and the comparison with the previous state keep it from acting twice.
void Console::onState(const std::shared_ptr<const desktop::AppState>& state) {
  if (closed_) return;
  // Read before log_.show replaces the shown state, because the pairing question depends on the
  // change between the two snapshots.
  const bool asked = log_.shown().pairing.asking.has_value();
  log_.show(state);
  // Errors go before the start check below: one that arrives before the start calls fail, which
  // sets quitting_, and the check is then skipped, so the failure is not reported a second time.
  desktop::actOnNew(state->errors, shownError_,
                    [this](const desktop::ShownError& error) { showError(error.title, error.reason); });
  if (state->quitting == desktop::QuitStage::stopped) {
    closeProgram();
    return;
  }
  // Runs until the receiver is first ready or has failed. The first ready state shows a pairing
  // code without a command; later ones do not.
  if (!started_ && !quitting_) {
    if (state->status == desktop::ReceiverStatus::ready) {
      started_ = true;
      app_->dispatch(desktop::ShowPairingCode{});
    } else if (state->status == desktop::ReceiverStatus::failed) {
      fail(state->startError.value_or("the receiver did not start"));
    }
  }
  const std::optional<desktop::PhoneInfo>& asking = state->pairing.asking;
  // Only the step from no request to a request asks; later snapshots with a request still open do
  // not repeat the question.
  if (asking && !asked) {
    // Only one question can be open, so a pairing request replaces a waiting reset question. The
    // leading line break ends the prompt, which was printed without one.
    if (question_ == Question::reset) out_ << "\nNothing was reset\n";
    question_ = Question::pairing;
    out_ << "Pair with \"" << printable(asking->name) << "\" (" << printable(asking->platform) << ")? [y/N] " << std::flush;
  } else if (!asking && asked) {
    // If the user has answered, answer has already set question_ to none, and the end of the
    // request prints nothing. A question still open here means the request went away unanswered.
    if (question_ == Question::pairing) {
      question_ = Question::none;
      out_ << "\nNo answer; pairing declined" << std::endl;
    }
  }
}

// While a question is open the whole line is its answer, even if it reads like a command.
void Console::onLine(const std::string& line) {
  // Snapshots reach the console a little after the change; a command acts on the state of now,
  // and whatever happened before it is told first.
  onState(app_->state());
  if (question_ != Question::none) {
    answer(line);
    return;
  }
  // Splits at the first run of spaces: "unpair  Ann B" gives the command unpair and the argument
  // Ann B. A line without a space gives npos twice, so the whole line is the command and the
  // argument is empty.
  const std::size_t space = line.find(' ');
  const std::size_t argumentStart = line.find_first_not_of(' ', space);
  runCommand(line.substr(0, space), argumentStart == std::string::npos ? "" : line.substr(argumentStart));
}

void Console::answer(const std::string& line) {
  const std::string word = core::asciiLower(line);
  // Anything else, an empty line included, means no, as the capital N in the prompts promises.
  const bool yes = word == "y" || word == "yes";
  // Cleared before dispatching, so the next line is a command again and onState does not report an
  // answered request as unanswered.
  const Question question = std::exchange(question_, Question::none);
  if (question == Question::pairing) {
    app_->dispatch(desktop::AnswerPairing{yes});
  } else if (yes) {
    app_->dispatch(desktop::Reset{});
  } else {
    out_ << "Nothing was reset" << std::endl;
  }
}

// The branches that need an argument come before the usage branches for the same names, so
// "unpair" alone falls through to its usage line. Commands are matched exactly, in lower case.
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
    // Nothing is reset yet; the next line goes to answer, which dispatches the reset only on a
    // yes.
    question_ = Question::reset;
    out_ << resetQuestion(log_.shown().devices) << std::flush;
  } else if (command == "unpair" && !argument.empty()) {
    // The argument is taken whole, without splitWords, so a name with spaces needs no quotes here.
    // findPhone has already printed the reason when it returns none.
    if (const std::optional<desktop::Phone> phone = findPhone(argument)) app_->dispatch(desktop::Unpair{phone->id});
  } else if (command == "cancel" && !argument.empty()) {
    if (core::isValidTransferId(argument)) {
      app_->dispatch(desktop::CancelTransfer{argument});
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

void Console::showPairingCode() {
  // Checked here so that the user gets the reason at once instead of an action sent too early.
  if (log_.shown().status != desktop::ReceiverStatus::ready) {
    out_ << "The receiver is not ready: " << statusText(log_.shown().status) << std::endl;
    return;
  }
  app_->dispatch(desktop::ShowPairingCode{});
}

// Unlike unpair, this splits its argument into words, so a phone name with spaces must be quoted:
// "Ann B" a.jpg b.jpg gives the phone Ann B and two paths.
void Console::send(const std::string& argument) {
  std::optional<std::vector<std::string>> words = splitWords(argument);
  if (!words) {
    out_ << "A quote is left open" << std::endl;
  } else if (words->size() < 2) {
    out_ << "Usage: send NAME-OR-ID PATH..." << std::endl;
  } else if (const std::optional<desktop::Phone> phone = findPhone(words->front())) {
    app_->dispatch(desktop::SendToPhone{phone->id, std::vector<std::filesystem::path>(words->begin() + 1, words->end())});
  }
}

void Console::cancelOutgoing(const std::string& transferId) {
  const desktop::OutgoingState* queued = desktop::findTransfer(log_.shown().outgoing, transferId);
  // A transfer that has ended may still be in the list, but there is nothing left to withdraw, so
  // it is treated like an unknown id.
  if (!queued || queued->ended()) {
    out_ << "No queued transfer has the id \"" << transferId << "\"" << std::endl;
    return;
  }
  app_->dispatch(desktop::CancelOutgoing{transferId});
}

// Finds the one phone whose id or name equals the text exactly, case included. It prints why when
// there is none or more than one, so callers just stop. The phone is returned as a copy,
// independent of the snapshot.
std::optional<desktop::Phone> Console::findPhone(const std::string& nameOrId) {
  std::vector<desktop::Phone> matches;
  for (const desktop::Phone& device : log_.shown().devices) {
    // One test for both fields adds a phone once even if its id and name are equal.
    if (device.id == nameOrId || device.name == nameOrId) matches.push_back(device);
  }
  if (matches.size() == 1) return matches[0];
  out_ << (matches.empty() ? "No paired phone is called \"" : "Several phones are called \"") << nameOrId
       << (matches.empty() ? "\"" : "\"; give its id") << std::endl;
  return std::nullopt;
}

void Console::listDevices() {
  if (log_.shown().devices.empty()) out_ << "No paired phones\n";
  for (const desktop::Phone& device : log_.shown().devices) {
    out_ << printable(device.name) << " · " << printable(device.platform) << " · id " << device.id << "\n";
  }
  out_ << std::flush;
}

// Lists every outgoing transfer in the snapshot, ended ones too, with the id that cancel-outgoing
// takes.
void Console::listOutbox() {
  if (log_.shown().outgoing.empty()) out_ << "Nothing is queued for phones\n";
  for (const desktop::OutgoingState& state : log_.shown().outgoing) {
    out_ << state.id << " · to " << printable(state.deviceName) << " · " << countOf(state.files.size(), "file", "files")
         << " · " << core::formatBytes(state.totalBytes) << " · " << outgoingStage(state) << "\n";
  }
  out_ << std::flush;
}

void Console::listFiles(const std::string& query) {
  // Until the folder has been read, the file list could look empty or short, so no count is given.
  if (!log_.shown().libraryLoaded) {
    out_ << "The save folder " << log_.shown().libraryDir.string() << " is still being read" << std::endl;
    return;
  }
  const desktop::FileSelection files = desktop::filterFiles(log_.shown().files, std::nullopt, query);
  for (std::size_t index = 0; index < files.size(); ++index) {
    const desktop::LibraryFile& file = files[index];
    // setw holds only for the next output, so it must stand directly before the size; it lines up
    // the names behind it.
    out_ << localMinute(file.modified) << " · " << std::setw(9) << core::formatBytes(file.size) << " · " << printable(file.name)
         << "\n";
  }
  out_ << countOf(files.size(), "file", "files") << (query.empty() ? "" : " named like \"" + query + "\"") << " in "
       << log_.shown().libraryDir.string() << std::endl;
}

// Prints from the last snapshot and asks the app for nothing.
void Console::showStatus() {
  const desktop::AppState& state = log_.shown();
  out_ << "Name: " << state.name << "\n";
  out_ << "Status: " << statusText(state.status);
  if (state.startError) out_ << ": " << *state.startError;
  out_ << "\n";
  // Addresses, port and the finding-by-name line are shown only for a ready receiver; the lines
  // after this block are printed in every state.
  if (state.status == desktop::ReceiverStatus::ready) {
    std::string addresses;
    // The separator goes before every address but the first, so two addresses read "A, B".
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
