#pragma once
// The records, identifiers and small helpers of the phone protocol.
#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tolka::core {

namespace json = boost::json;

// A body or member that breaks a protocol rule; answered as 400 "bad_request" with this message.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The failure a request handler raises to answer with a given status and error body.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, std::string code, const std::string& message, json::object extra = {});
  int status;
  std::string code;
  json::object extra;  // further members of the error body, after "error" and "message"
};

// The member `key` of `object` when present and of type T (json::string, std::int64_t,
// json::array or json::object); otherwise a FormatError naming the key.
template <class T>
using FieldResult = std::conditional_t<std::is_scalar_v<T>, T, const T&>;
template <class T>
FieldResult<T> field(const json::object& object, std::string_view key);

bool isValidTransferId(std::string_view id);
bool isValidFileId(std::string_view id);

std::string randomBytes(std::size_t n);
std::string base64UrlNoPad(std::string_view bytes);
std::string randomId(std::size_t bytes = 16);
bool constantTimeEquals(std::string_view a, std::string_view b);

// One file announced in an incoming transfer's manifest.
struct FileEntry {
  std::string id;
  std::string name;
  std::int64_t size = 0;

  static FileEntry fromJson(const json::object& object);
  json::object toJson() const;
  bool sameAs(const FileEntry& other) const;
};

// The state of one incoming file as reported to the phone.
struct FileStatus {
  std::string id;
  std::int64_t received = 0;
  std::optional<std::string> savedAs;

  json::object toJson() const;
};

// The phone's description of itself.
struct DeviceInfo {
  std::string id;
  std::string name;
  std::string platform;

  static DeviceInfo fromJson(const json::object& object);
  json::object toJson() const;
};

// The file list of a manifest, in the phone's order.
std::vector<FileEntry> parseManifest(const json::object& manifest);

}  // namespace tolka::core
