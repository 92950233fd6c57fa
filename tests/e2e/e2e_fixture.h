#pragma once
// The built tolka-receiver and tolka-send, each in folders of their own under a fresh temporary
// folder, so that tests can run side by side.
#include "tests/e2e/child_process.h"
#include "tests/support/temp_dir.h"

#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tolka::e2e {

using namespace std::chrono_literals;

struct Finished {
  int status;
  std::string output;
  std::string errors;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts tolka-receiver on the test's home folder and waits for its invitation; `environment`
  // adds variables of its own.
  void startReceiver(const std::map<std::string, std::string>& environment = {});
  // SIGKILL, as a crash or power cut would.
  void killReceiver();
  // Points tolka-send's pairing at a port of 127.0.0.1 that refuses every connection and that no
  // receiver can take (the killed one's may go to another test's receiver): bound by the test
  // until it ends, never listening.
  void pairWithAClosedPort();
  // Sets a member of the only pairing in tolka-send's configuration; returns its old value.
  boost::json::value changePairing(const std::string& key, boost::json::value value);
  ChildProcess& receiver() { return *receiver_; }
  const std::string& invitation() const { return invitation_; }
  std::uint16_t receiverPort() const;

  // Pairs tolka-send, answering the receiver's question with `answer`; through `invitation` when
  // given, else the receiver's own.
  Finished pair(const std::string& answer = "y", const std::string& invitation = {});

  std::unique_ptr<ChildProcess> startSend(const std::vector<std::string>& args);
  Finished runSend(const std::vector<std::string>& args, std::chrono::milliseconds limit = 60s);
  static Finished finish(ChildProcess& process, std::chrono::milliseconds limit);

  // Types a line into the receiver's console; returns what it printed until `until` appeared.
  std::string reply(const std::string& line, const std::string& until);
  // Queues files for the paired tolka-send on the receiver's console; returns the transfer id.
  std::string queueForPhone(const std::vector<std::filesystem::path>& files);
  // Where tolka-send receive saves in these tests.
  std::filesystem::path receiveDir() const { return root_ / "received"; }
  // The files in receiveDir, its state folder left out.
  std::vector<std::filesystem::path> receivedFiles() const;
  // Bytes of the first file of the only download in progress; 0 while there is none.
  std::uintmax_t downloadedBytes() const;

  std::filesystem::path saveDir() const { return root_ / "home" / "Tolka"; }
  std::filesystem::path partialDir() const { return saveDir() / ".tolka-partial"; }
  std::filesystem::path configFile() const { return root_ / "config" / "tolka-send" / "config.json"; }
  // A file of `size` bytes that differ from those of any other file made here.
  std::filesystem::path makeFile(const std::string& relativePath, std::size_t size);
  // The files saved by the receiver (the partial folder left out).
  std::vector<std::filesystem::path> savedFiles() const;
  // Waits until `bytes()` reaches `least`.
  void waitUntil(const std::function<std::uintmax_t()>& bytes, std::uintmax_t least);
  // The part file of the first file of the only partial transfer; empty while there is none.
  std::filesystem::path heldPartFile() const;
  // Its size; 0 while there is none.
  std::uintmax_t heldBytes() const;
  // Waits until the receiver holds at least `bytes` of the file being sent.
  void waitUntilHeld(std::uintmax_t bytes);

 private:
  test::TempDir root_;
  std::unique_ptr<ChildProcess> receiver_;
  std::string invitation_;
  int closedPort_ = -1;
  unsigned madeFiles_ = 0;
};

// The programs under test: the built ones, or those TOLKA_RECEIVER_BINARY and TOLKA_SEND_BINARY
// name (a stand-in that runs the Windows program under Wine, say).
std::string receiverProgram();
std::string sendProgram();
// Whether tolka-send is the Windows program under Wine.
bool sendUnderWine();
// A file found in a folder given to tolka-send as it names the file: under Wine as Z:\tmp\...
std::string namedBySend(const std::filesystem::path& file);

std::string sha256OfFile(const std::filesystem::path& file);
// The SHA-256 of every file, as a bag: the same bytes twice count twice.
std::multiset<std::string> digestsOf(const std::vector<std::filesystem::path>& files);
// The text with a Windows console's CR LF line ends as LF.
std::string withUnixLineEnds(std::string text);
// The text after `marker` up to the next white space, or "" when the marker is absent.
std::string wordAfter(const std::string& text, const std::string& marker);

}  // namespace tolka::e2e
