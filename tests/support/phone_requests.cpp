/*
 * Builds the request targets and JSON bodies of a phone's pairing, upload and outbox calls as
 * plain strings, sending nothing itself. Ids go into targets unescaped, so they must be fit for a
 * URL as they are.
 */
#include "tests/support/phone_requests.h"

#include <boost/json.hpp>

namespace tolka::test {

namespace json = boost::json;

std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  // Starts 7, 138, 18. As 251 is prime, 251 different values pass before the sequence repeats, out
  // of step with power-of-two block sizes.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + 7) % 251);
  return out;
}

std::string transferTarget(const std::string& transferId) { return "/v1/transfers/" + transferId; }

std::string manifestBody(const std::vector<PhoneFile>& files) {
  json::array list;
  for (const PhoneFile& f : files) {
    // The announced size is taken from the content, so the two cannot disagree.
    list.push_back({{"id", f.id}, {"name", f.name}, {"size", static_cast<std::int64_t>(f.content.size())}});
  }
  return json::serialize(json::object{{"files", std::move(list)}});
}

std::string uploadTarget(const std::string& transferId, const std::string& fileId, std::int64_t offset) {
  return transferTarget(transferId) + "/files/" + fileId + "?offset=" + std::to_string(offset);
}

std::string completeTarget(const std::string& transferId, const std::string& fileId) {
  return transferTarget(transferId) + "/files/" + fileId + "/complete";
}

std::string completeBody(const std::string& sha256) { return json::serialize(json::object{{"sha256", sha256}}); }

std::string pairBody(const std::string& secret, const std::string& deviceName) {
  return json::serialize(json::object{
      {"secret", secret}, {"device", {{"id", "phone-2"}, {"name", deviceName}, {"platform", "ios"}}}});
}

std::string outboxFileTarget(const std::string& transferId, const std::string& fileId) {
  return "/v1/outbox/" + transferId + "/files/" + fileId;
}

}  // namespace tolka::test
