/*
 * Runs a program with posix_spawnp and connects its three standard streams to pipes. Two reader
 * threads append what arrives to output_ and errors_ under mutex_ and signal changed_, which the
 * text waits and the end of waitExit sleep on. The exit status is polled separately with waitpid
 * and kept in status_, so the process is reaped once. The destructor kills a program that still
 * runs before it joins the readers, because they end only when their pipes do.
 */
#include "tests/e2e/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolka::e2e {

namespace {

// Holds plain descriptors and closes nothing itself; the ChildProcess constructor decides which
// ends to close and which to keep.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // O_CLOEXEC is set as the pipe is made, so a program spawned later does not inherit these
    // ends. An inherited write end would keep a reader from ever seeing the end of its pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    read = fds[0];
    write = fds[1];
  }
};

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    // Compares only the name: "HOME=/root" gives "HOME". Overridden entries are dropped here and
    // added below, so no name appears twice with two values.
    if (!overrides.contains(std::string(text.substr(0, text.find('='))))) result.emplace_back(text);
  }
  for (const auto& [name, value] : overrides) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into `texts`, which must stay alive and unchanged while they are used. The
// closing null marks the end of the list for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
  // A program that died must not take the test down when the test writes to it.
  std::signal(SIGPIPE, SIG_IGN);
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the child's copies only.
  posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  std::vector<std::string> args = argv;
  std::vector<std::string> env = environmentWith(environment);
  // posix_spawnp returns the error number instead of setting errno, hence strerror(failed) below.
  // It also searches PATH, so a bare name such as "unshare" works.
  const int failed = ::posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, pointers(args).data(),
                                   pointers(env).data());
  // The parent then closes its copies of the child's ends. While it held a write end of out or
  // err, the readers would wait for ever after the program exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in.read);
  ::close(out.write);
  ::close(err.write);
  stdin_ = in.write;
  if (failed != 0) {
    ::close(in.write);
    ::close(out.read);
    ::close(err.read);
    throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(failed));
  }
  // The descriptor is captured by value because the Pipe objects are locals that are gone when the
  // constructor returns; from here collect owns and closes it.
  outputReader_ = std::thread([this, fd = out.read] { collect(fd, output_); });
  errorReader_ = std::thread([this, fd = err.read] { collect(fd, errors_); });
}

ChildProcess::~ChildProcess() {
  // A zero limit checks once without sleeping, and reaps a program that has already ended.
  if (!waitExit(std::chrono::milliseconds(0))) {
    signal(SIGKILL);
    waitExit(std::chrono::seconds(10));
  }
  if (stdin_ >= 0) ::close(stdin_);
  outputReader_.join();
  errorReader_.join();
}

void ChildProcess::collect(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the stream; other errors than EINTR are treated as the end too.
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    into.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  // Counts down from 2 to 0 as both streams end, which is what waitExit waits for.
  --openStreams_;
  changed_.notify_all();
}

// A pipe may take only part of the text, so the rest is sent again. With SIGPIPE ignored, writing
// to a program that has ended fails with EPIPE and throws here.
void ChildProcess::write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(stdin_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("writing to the program: ") + std::strerror(errno));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ChildProcess::signal(int number) {
  // Once status_ is set the process has been reaped and the system may give its pid to another
  // one, so nothing is sent.
  if (!status_) ::kill(pid_, number);
}

// `stream` is output_ or errors_, which the mutex guards. `ready` runs with that mutex held, so it
// must not call output() or errors(), which would lock it again. It is tested before the first
// sleep, so text that came earlier counts.
bool ChildProcess::waitFor(const std::string& stream, const std::function<bool(const std::string&)>& ready,
                           std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return ready(stream); });
}

bool ChildProcess::waitForOutput(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds limit) {
  return waitFor(output_, ready, limit);
}

bool ChildProcess::waitForErrors(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds limit) {
  return waitFor(errors_, ready, limit);
}

bool ChildProcess::waitForOutputText(std::string_view text, std::chrono::milliseconds limit) {
  return waitForOutput([text](const std::string& s) { return s.find(text) != std::string::npos; }, limit);
}

bool ChildProcess::waitForErrorText(std::string_view text, std::chrono::milliseconds limit) {
  return waitForErrors([text](const std::string& s) { return s.find(text) != std::string::npos; }, limit);
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds limit) {
  // One deadline covers both the wait for the exit and the wait for the remaining output.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // A program ended by SIGKILL, signal 9, gives 128 + 9 = 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The exit status may come before the readers reach the end of the pipes.
  std::unique_lock lock(mutex_);
  // The result is ignored on purpose of the contract: the status is known, so it is returned even
  // if a stream is still open at the deadline.
  changed_.wait_until(lock, deadline, [this] { return openStreams_ == 0; });
  return status_;
}

std::string ChildProcess::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

std::string ChildProcess::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace tolka::e2e
