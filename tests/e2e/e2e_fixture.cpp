/*
 * Runs the receiver and tolka-send as real child processes under one root folder and gives the
 * tests their common steps. startReceiver comes first: it keeps the invitation that pairing and
 * the port lookup rely on. From then on a test types commands into the receiver's input and waits
 * for text in its growing output, while tolka-send runs as a separate process for each command.
 * Transfers are judged from outside, by the sizes of part files on the way and the digests of
 * files that arrived. TearDown asks a receiver that is still held to quit.
 */
#include "tests/e2e/e2e_fixture.h"

#include "core/digest.h"
#include "core/files.h"
#include "core/json_text.h"
#include "tests/support/eventually.h"
#include "tools/tolka-send/invite_uri.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include <boost/json/serialize.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolka::e2e {

namespace fs = std::filesystem;

void EndToEnd::SetUp() {
  fs::create_directories(root_ / "home");
  fs::create_directories(root_ / "config");
  fs::create_directories(root_ / "files");
}

void EndToEnd::TearDown() {
  // The pointer is null when no receiver was started or killReceiver has dropped it.
  if (receiver_) receiver_->write("quit\n");
  if (receiver_ && !receiver_->waitExit(10s)) ADD_FAILURE() << "the receiver did not stop on quit";
  receiver_.reset();
  if (closedPort_ >= 0) ::close(closedPort_);
}

void EndToEnd::startReceiver(const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> variables = environment;
  // insert leaves existing keys alone, so a test that passes its own TOLKA_HOME or TOLKA_LOOPBACK
  // keeps it.
  variables.insert({{"TOLKA_HOME", (root_ / "home").string()}, {"TOLKA_LOOPBACK", "1"}});
  // The new process starts before the assignment destroys the old one. An earlier receiver must
  // therefore have exited already, or the new one finds the data folder taken.
  receiver_ = std::make_unique<ChildProcess>(std::vector<std::string>{receiverProgram()}, variables);
  const std::string marker = "tolka://pair?";
  // A failed ASSERT leaves only this function; the test that called it goes on unless it checks
  // for the failure.
  ASSERT_TRUE(receiver_->waitForOutput(
      [&](const std::string& out) {
        const std::size_t start = out.find(marker);
        return start != std::string::npos && out.find('\n', start) != std::string::npos;
      },
      20s))
      << "no invitation from the receiver: " << receiver_->output() << receiver_->errors();
  const std::string out = receiver_->output();
  const std::size_t start = out.find(marker);
  // Without the CR of a Windows console's line end.
  invitation_ = out.substr(start, out.find_first_of("\r\n", start) - start);
}

void EndToEnd::killReceiver() {
  receiver_->signal(SIGKILL);
  // A death by signal is reported as 128 plus its number, here 128 + 9 = 137. The reset then keeps
  // TearDown from writing "quit" to a dead process.
  ASSERT_EQ(receiver_->waitExit(10s), 128 + SIGKILL);
  receiver_.reset();
}

// Needs a pairing in the config file. The socket is bound but never listens, so connections to its
// port are refused, and holding it until TearDown keeps other programs from taking that port.
void EndToEnd::pairWithAClosedPort() {
  closedPort_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(closedPort_, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the zeroed address is 0, which lets the system choose a free one; getsockname then
  // tells which.
  ASSERT_EQ(::bind(closedPort_, reinterpret_cast<const sockaddr*>(&address), length), 0);
  ASSERT_EQ(::getsockname(closedPort_, reinterpret_cast<sockaddr*>(&address), &length), 0);
  changePairing("port", ntohs(address.sin_port));
}

// Returns the old value so that a test can put it back: with port 5000 stored and 6000 passed, the
// file gets 6000 and the caller 5000. A key that was absent is added, and null comes back. Without
// any pairing at(0) throws.
boost::json::value EndToEnd::changePairing(const std::string& key, boost::json::value value) {
  boost::json::object config = core::readJsonObject(configFile());
  boost::json::value& member = config.at("pairings").as_array().at(0).as_object()[key];
  std::swap(member, value);
  // The temporary stream closes at the end of the statement, so the file is fully written before a
  // program started next reads it.
  std::ofstream(configFile(), std::ios::trunc) << boost::json::serialize(config);
  return value;
}

std::uint16_t EndToEnd::receiverPort() const { return send::parseInviteUri(invitation_).port; }

// tolka-send has to run in the background, because it finishes only after the receiver's question
// is answered here. An empty invitation means the one from the last startReceiver.
Finished EndToEnd::pair(const std::string& answer, const std::string& invitation) {
  auto sender = startSend({"pair", invitation.empty() ? invitation_ : invitation, "--name", "Test laptop"});
  EXPECT_TRUE(receiver_->waitForOutputText("Pair with \"Test laptop\" (cli)? [y/N]", 20s)) << receiver_->output();
  receiver_->write(answer + "\n");
  return finish(*sender, 30s);
}

std::unique_ptr<ChildProcess> EndToEnd::startSend(const std::vector<std::string>& args) {
  std::vector<std::string> argv{sendProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{{"XDG_CONFIG_HOME", (root_ / "config").string()}});
}

Finished EndToEnd::runSend(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  return finish(*startSend(args), limit);
}

Finished EndToEnd::finish(ChildProcess& process, std::chrono::milliseconds limit) {
  const std::optional<int> status = process.waitExit(limit);
  if (!status) ADD_FAILURE() << "tolka-send still runs: " << process.errors();
  // The line ends are evened out because tolka-send may be a Windows program run under Wine; tests
  // can then compare with "\n" alone.
  return {status.value_or(-1), withUnixLineEnds(process.output()), withUnixLineEnds(process.errors())};
}

fs::path EndToEnd::makeFile(const std::string& relativePath, std::size_t size) {
  const fs::path path = root_ / "files" / relativePath;
  fs::create_directories(path.parent_path());
  std::string bytes(size, '\0');
  // The counter gives each file its own seed, so files of equal size still differ, and a rerun
  // that makes files in the same order gets the same bytes. The shifts and xors below would stay
  // at 0 forever from a seed of 0; an odd factor times a nonzero counter never gives that.
  std::uint64_t state = 0x9E3779B97F4A7C15ull * ++madeFiles_;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state);
  }
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

namespace {

// The entries of a folder but its hidden state folder, sorted.
std::vector<fs::path> filesIn(const fs::path& folder, const std::string& stateFolder) {
  std::vector<fs::path> files;
  // A folder not created yet counts as empty, since directory_iterator would throw on it.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != stateFolder) files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// The first file called `name` under `folder`, at any depth; empty when there is none.
fs::path firstFile(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // The receiver may move or delete files during the walk. With the error_code forms that ends the
  // search instead of throwing, and a folder that does not exist gives an empty path.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == name) return it->path();
  }
  return {};
}

// Its size; 0 when there is none or it has just gone.
std::uintmax_t sizeOfFirst(const fs::path& folder, const std::string& name) {
  return static_cast<std::uintmax_t>(core::fileSizeOr0(firstFile(folder, name)));
}

}  // namespace

std::vector<fs::path> EndToEnd::savedFiles() const { return filesIn(saveDir(), ".tolka-partial"); }

std::vector<fs::path> EndToEnd::receivedFiles() const { return filesIn(receiveDir(), ".tolka-receive"); }

std::string EndToEnd::reply(const std::string& line, const std::string& until) {
  // Measured before the command is written, so an equal text from an earlier reply cannot match:
  // with 120 bytes already printed, the search starts at 120.
  const std::size_t before = receiver_->output().size();
  receiver_->write(line + "\n");
  const bool appeared = receiver_->waitForOutput(
      [&](const std::string& out) { return out.find(until, before) != std::string::npos; }, 10s);
  EXPECT_TRUE(appeared) << "no \"" << until << "\" after " << line << ": " << receiver_->output().substr(before);
  return withUnixLineEnds(receiver_->output().substr(before));
}

std::string EndToEnd::queueForPhone(const std::vector<fs::path>& files) {
  std::string command = "send \"Test laptop\"";
  // Quotes keep a path with spaces together as one argument.
  for (const fs::path& file : files) command += " \"" + file.string() + "\"";
  return wordAfter(reply(command, "· transfer "), "· transfer ");
}

std::uintmax_t EndToEnd::downloadedBytes() const { return sizeOfFirst(receiveDir() / ".tolka-receive", "1.part"); }

fs::path EndToEnd::heldPartFile() const { return firstFile(partialDir(), "1.part"); }

std::uintmax_t EndToEnd::heldBytes() const { return sizeOfFirst(partialDir(), "1.part"); }

void EndToEnd::waitUntilHeld(std::uintmax_t bytes) {
  waitUntil([this] { return heldBytes(); }, bytes);
}

// Asks for at least this many bytes, since the size can jump past an exact figure between two
// looks 20 ms apart.
void EndToEnd::waitUntil(const std::function<std::uintmax_t()>& bytes, std::uintmax_t least) {
  ASSERT_TRUE(test::eventually([&] { return bytes() >= least; }, 30s, 20ms))
      << "only " << bytes() << " bytes arrived";
}

namespace {

std::string programOr(const char* variable, const char* built) {
  const char* named = std::getenv(variable);
  // A variable that is set but empty counts as not set, so the built program is used.
  return named && *named ? named : built;
}

}  // namespace

std::string receiverProgram() { return programOr("TOLKA_RECEIVER_BINARY", TOLKA_RECEIVER_BINARY); }

std::string sendProgram() { return programOr("TOLKA_SEND_BINARY", TOLKA_SEND_BINARY); }

bool sendUnderWine() { return programOr("TOLKA_WINE_PROGRAM", "").ends_with("tolka-send.exe"); }

std::string namedBySend(const fs::path& file) {
  if (!sendUnderWine()) return file.string();
  // Wine shows the root folder as drive Z:, so "/tmp/a.txt" is "Z:\tmp\a.txt" in the messages of
  // the Windows program.
  std::string named = "Z:" + file.string();
  std::replace(named.begin(), named.end(), '/', '\\');
  return named;
}

std::string sha256OfFile(const fs::path& file) { return core::sha256Hex(core::readFile(file)); }

std::multiset<std::string> digestsOf(const std::vector<fs::path>& files) {
  // A multiset keeps duplicates: a file saved twice gives two equal digests against one source and
  // the comparison fails. Names and order do not count.
  std::multiset<std::string> digests;
  for (const fs::path& file : files) digests.insert(sha256OfFile(file));
  return digests;
}

std::string withUnixLineEnds(std::string text) {
  // Only the CR is erased and the search resumes at the LF now in its place: "a\r\nb" becomes
  // "a\nb". A CR without an LF stays.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

std::string wordAfter(const std::string& text, const std::string& marker) {
  const std::size_t start = text.find(marker);
  if (start == std::string::npos) return "";
  const std::size_t from = start + marker.size();
  // "· transfer 7: queued" with the marker "· transfer " gives "7". When no delimiter follows, the
  // length is larger than what is left and substr stops at the end of the text.
  return text.substr(from, text.find_first_of(" \t\r\n:", from) - from);
}

}  // namespace tolka::e2e
