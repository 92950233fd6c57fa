#pragma once
// The few operating-system facts the service needs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolka::core {

// An environment variable as UTF-8, read at every call; none when unset.
std::optional<std::string> environment(const char* name);
// An environment variable that names a folder; none when unset or empty.
std::optional<std::filesystem::path> environmentPath(const char* name);

// Standard error is systemd's journal (JOURNAL_STREAM names its device and inode), which reads
// a "<N>" priority at the start of each line.
bool standardErrorIsJournal();

// The computer's host name; empty when the system does not tell.
std::string hostName();

// The name shown to phones: the host name without a trailing ".local".
std::string displayName();
std::string displayNameOf(std::string hostName);

struct NetworkInterface {
  std::string name;
  std::vector<std::string> ipv4;  // dotted decimal, in the platform's order
};

// The interfaces that have IPv4 addresses, in the platform's order; throws when the platform
// cannot list them.
std::vector<NetworkInterface> networkInterfaces();

// The addresses phones should try, best first: virtual, tunnel and container interfaces,
// loopback and link-local addresses left out; then 192.168.*, 10.*, 172.16-31.*, the rest,
// keeping the platform's order within each rank.
std::vector<std::string> rankAddresses(const std::vector<NetworkInterface>& interfaces);

// This process's id.
std::int64_t processId();

// Ends this process at once, as a power cut would: nothing is flushed or cleaned up.
[[noreturn]] void killAbruptly();

// rankAddresses(networkInterfaces()).
std::vector<std::string> localIPv4Addresses();

}  // namespace tolka::core
