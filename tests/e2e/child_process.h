#pragma once
// A program started by a test, with its standard input a pipe the test writes to and its
// standard output and error collected as they come.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tolka::e2e {

class ChildProcess {
 public:
  // Starts `argv` with the test's environment plus `environment` (which wins).
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);
  // Kills the program if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write(std::string_view text);
  void signal(int number);

  // Waits until standard output (or error) satisfies `ready`; false when `limit` passed first.
  bool waitForOutput(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds limit);
  bool waitForErrors(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds limit);
  bool waitForOutputText(std::string_view text, std::chrono::milliseconds limit);
  bool waitForErrorText(std::string_view text, std::chrono::milliseconds limit);

  // The exit status (128 + the signal for a killed program), or none when it still runs after `limit`.
  // Within the limit it also waits until all the program wrote has been collected.
  std::optional<int> waitExit(std::chrono::milliseconds limit);

  std::string output() const;
  std::string errors() const;
  pid_t pid() const { return pid_; }

 private:
  bool waitFor(const std::string& stream, const std::function<bool(const std::string&)>& ready,
               std::chrono::milliseconds limit);
  void collect(int fd, std::string& into);

  pid_t pid_ = -1;
  std::optional<int> status_;
  int stdin_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  std::string errors_;
  int openStreams_ = 2;  // standard output and error until each reaches its end
  std::thread outputReader_;
  std::thread errorReader_;
};

}  // namespace tolka::e2e
