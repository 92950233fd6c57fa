#pragma once
// What a phone sends to a receiver, built the same way by every service test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolka::test {

// A file on the phone: its id in the transfer, its name and its bytes.
struct PhoneFile {
  std::string id, name, content;
};

// `n` bytes of a fixed pattern that is not text.
std::string pattern(std::size_t n);

std::string transferTarget(const std::string& transferId);
// The body announcing the files of a transfer.
std::string manifestBody(const std::vector<PhoneFile>& files);
std::string uploadTarget(const std::string& transferId, const std::string& fileId, std::int64_t offset);
std::string completeTarget(const std::string& transferId, const std::string& fileId);
std::string completeBody(const std::string& sha256);
// A pairing request of phone "phone-2", an iOS phone called `deviceName`.
std::string pairBody(const std::string& secret, const std::string& deviceName);
std::string outboxFileTarget(const std::string& transferId, const std::string& fileId);

}  // namespace tolka::test
