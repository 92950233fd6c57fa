// `tolka-receiver pair`, `devices`, `unpair` and `status`: one command sent to the running
// receiver, its answers shown here, and for pairing the question answered from this terminal.
#include "tools/terminal.h"
#include "tools/tolka-receiver/control.h"
#include "tools/tolka-receiver/platform/posix/control_socket.h"
#include "tools/tolka-receiver/texts.h"

#include <boost/json.hpp>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tolka::tools {

namespace {

namespace json = boost::json;

constexpr int usageStatus = 2;

// Returns the status it is given, so a caller can print the reason and leave in one return
// statement.
int fail(const std::string& reason, int status = 1) {
  std::cerr << "tolka-receiver: " << reason << "\n";
  return status;
}

// Serializing escapes line breaks inside strings, so the only raw newline is the one that ends the
// message. MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal that would kill the
// program. A partial write counts as failure.
bool sendLine(int socket, const json::object& message) {
  const std::string line = json::serialize(message) + "\n";
  return ::send(socket, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

// Reads what is there into `buffer`; false at the end or on an error.
bool readSome(int fd, std::string& buffer) {
  char chunk[4096];
  const ssize_t got = ::read(fd, chunk, sizeof(chunk));
  if (got <= 0) return false;
  buffer.append(chunk, static_cast<std::size_t>(got));
  return true;
}

// The next whole line of `buffer`, taken out of it; none while the line is not complete.
std::optional<std::string> takeLine(std::string& buffer) {
  // With "ab\ncd" in the buffer this returns "ab" and leaves "cd" for a later read to complete.
  const std::size_t end = buffer.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = buffer.substr(0, end);
  buffer.erase(0, end + 1);
  return line;
}

// Talks over a connected socket that the caller opened and closes. show() sets asking_ when a
// question arrives, and that flag alone makes converse() listen to the keyboard.
class Client {
 public:
  explicit Client(int socket) : socket_(socket) {}

  // Shows the receiver's messages until its last one; the exit status it gives.
  int converse() {
    std::string fromReceiver, fromUser;
    bool userInput = true;
    for (;;) {
      pollfd watched[2] = {{socket_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      // Standard input is watched only while a question is open. Once it has ended it must be left
      // out, because poll would report it ready every time and the loop would spin.
      const nfds_t count = asking_ && userInput ? 2 : 1;
      if (::poll(watched, count, -1) < 0) {
        if (errno == EINTR) continue;
        return fail(std::string("Could not wait for the receiver: ") + std::strerror(errno));
      }
      // Any event counts, hang-ups and errors too: the read then fails and ends the loop, where
      // testing for POLLIN alone could spin.
      if (watched[0].revents != 0) {
        if (!readSome(socket_, fromReceiver)) return fail("The receiver ended the connection without an answer");
        // One read can bring several messages, such as a print and its end. All are taken now,
        // since poll does not report bytes that are already in the buffer.
        while (const std::optional<std::string> line = takeLine(fromReceiver)) {
          if (const std::optional<int> status = show(*line)) return *status;
        }
      }
      if (count == 2 && watched[1].revents != 0) {
        // The end of the input answers no.
        userInput = readSome(STDIN_FILENO, fromUser);
        // An incomplete line gives nothing and waits for more. If the input ends after "y" without
        // a newline, the empty string is used instead, so the answer is no.
        const std::optional<std::string> line = userInput ? takeLine(fromUser) : std::string();
        if (line) answer(*line);
      }
    }
  }

 private:
  // Shows one message; the exit status when it was the last.
  std::optional<int> show(const std::string& line) {
    // With an error code the parser reports bad text here instead of throwing.
    boost::system::error_code ec;
    const json::value message = json::parse(line, ec);
    const json::object* fields = ec ? nullptr : message.if_object();
    if (!fields) return fail("The receiver sent something this program does not understand");
    // The fields are tested one after another, not as alternatives, so one object may carry
    // several of them; unknown fields are ignored.
    if (const json::value* text = fields->if_contains("print"); text && text->is_string()) {
      std::cout << text->get_string().c_str() << std::flush;
    }
    if (const json::value* invite = fields->if_contains("invite"); invite && invite->is_object()) {
      const json::object& shown = invite->get_object();
      const json::value* address = shown.if_contains("address");
      const json::value* uri = shown.if_contains("uri");
      if (address && address->is_string() && uri && uri->is_string()) {
        std::cout << invitationText(std::string(address->get_string()), std::string(uri->get_string()),
                                    isTerminal(Stream::output), "run tolka-receiver pair for a new one")
                  << std::flush;
      }
    }
    if (const json::value* question = fields->if_contains("ask"); question && question->is_string()) {
      std::cout << question->get_string().c_str() << std::flush;
      asking_ = true;
    }
    if (const json::value* end = fields->if_contains("end"); end && end->is_int64()) {
      // The receiver may end while its question still stands, for example when the code was
      // replaced; the line break separates the two.
      if (asking_) std::cout << "\n";
      if (const json::value* error = fields->if_contains("error"); error && error->is_string()) {
        std::cerr << "tolka-receiver: " << error->get_string().c_str() << "\n";
      }
      return static_cast<int>(end->get_int64());
    }
    return std::nullopt;
  }

  // Spaces and carriage returns are dropped and case is ignored: " Yes\r" becomes "yes" and
  // approves, while "yeah" or an empty line declines. The cast to unsigned char is needed because
  // tolower is undefined for negative values.
  void answer(const std::string& line) {
    std::string word;
    for (const char c : line) {
      if (c != ' ' && c != '\r') word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // From here on the keyboard is no longer watched. The result of the send is not needed: if the
    // receiver has gone, the next read in converse() finds out.
    asking_ = false;
    sendLine(socket_, {{"command", "answer"}, {"argument", word == "y" || word == "yes"}});
  }

  int socket_;
  bool asking_ = false;
};

}  // namespace

// The list must not be empty, as its first element is taken as the command without a check.
int runControlCommand(const std::vector<std::string>& arguments, const desktop::Environment& environment) {
  const std::string& command = arguments.front();
  // The name must arrive as one argument: unpair My Phone without quotes counts three and gets the
  // usage text.
  const std::size_t wanted = command == "unpair" ? 2 : 1;
  if (arguments.size() != wanted) {
    return fail(command == "unpair" ? "usage: tolka-receiver unpair NAME-OR-ID" : "usage: tolka-receiver " + command,
                usageStatus);
  }
  const std::string path = controlSocketPath(environment).string();
  sockaddr_un address{};
  // The path needs room for its terminating zero as well, so a path of exactly the array's size is
  // already too long.
  if (path.size() >= sizeof(address.sun_path)) return fail("The control socket's path is too long: " + path);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return fail(std::string("Could not make a socket: ") + std::strerror(errno));
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(socket);
    // ENOENT means there is no socket file; ECONNREFUSED means a file was left behind but nobody
    // listens on it. Both get the status for a receiver that is not running.
    if (error == ENOENT || error == ECONNREFUSED) {
      return fail("No receiver runs for this data folder (nothing answers at " + path +
                      "); start one with: systemctl --user start tolka-receiver",
                  notRunningStatus);
    }
    return fail("Could not reach the running receiver at " + path + ": " + std::strerror(error));
  }
  json::object request{{"command", command}};
  if (wanted == 2) request["argument"] = arguments[1];
  // A receiver that refuses this user closes at once: its reason is still there to read.
  const int status = sendLine(socket, request) || errno == EPIPE
                         ? Client(socket).converse()
                         : fail(std::string("Could not ask the receiver: ") + std::strerror(errno));
  ::close(socket);
  return status;
}

}  // namespace tolka::tools
