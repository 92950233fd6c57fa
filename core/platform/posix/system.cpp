/*
 * Asks the operating system about the process and its surroundings, and can end the process at
 * once. The functions share no state; a missing variable gives no value, a failed host name an
 * empty text, and a failed interface list throws.
 */
#include "core/system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolka::core {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool standardErrorIsJournal() {
  const std::optional<std::string> stream = environment("JOURNAL_STREAM");
  struct stat status {};
  if (!stream || ::fstat(STDERR_FILENO, &status) != 0) return false;
  // The variable holds device:inode, such as 8:1234. It is inherited even when standard error was
  // redirected since, so both numbers are compared with the real stream.
  return *stream == std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

std::string hostName() {
  std::array<char, 256> buffer{};
  // The last byte stays zero, so a cut name still ends.
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  return buffer.data();
}

std::vector<NetworkInterface> networkInterfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    throw std::system_error(errno, std::generic_category(), "Could not list the network interfaces");
  }
  std::vector<NetworkInterface> interfaces;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    std::array<char, INET_ADDRSTRLEN> text{};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (!::inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size())) continue;
    // getifaddrs gives one entry per address, so an interface with two addresses comes twice and
    // is gathered under its name.
    auto it = std::find_if(interfaces.begin(), interfaces.end(),
                           [&](const NetworkInterface& i) { return i.name == entry->ifa_name; });
    if (it == interfaces.end()) it = interfaces.insert(interfaces.end(), {entry->ifa_name, {}});
    it->ipv4.emplace_back(text.data());
  }
  ::freeifaddrs(list);
  return interfaces;
}

std::int64_t processId() { return ::getpid(); }

void killAbruptly() {
  ::kill(::getpid(), SIGKILL);
  std::abort();
}

}  // namespace tolka::core
