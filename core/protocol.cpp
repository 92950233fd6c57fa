/*
 * Turns the phone's JSON into checked records and back, and makes and compares random identifiers
 * and secrets. The fromJson functions read members through field, which throws FormatError when
 * one is missing or mistyped, and then apply their own limits, so a record they return has passed
 * its checks. parseManifest builds on FileEntry::fromJson and adds the rules for the list as a
 * whole. No state is kept between calls.
 */
#include "core/protocol.h"

#include "core/text.h"

#include <openssl/rand.h>

#include <algorithm>
#include <unordered_set>

namespace tolka::core {

HttpError::HttpError(int status, std::string code, const std::string& message, json::object extra)
    : std::runtime_error(message), status(status), code(std::move(code)), extra(std::move(extra)) {}

namespace {

[[noreturn]] void missingOrWrongType(std::string_view key) {
  throw FormatError("\"" + std::string(key) + "\" is missing or has the wrong type");
}

// The reference points into object and lasts no longer than it does. The same holds for the
// strings, arrays and objects that field returns.
const json::value& member(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  if (!value) missingOrWrongType(key);
  return *value;
}

// The same 64 characters as the alphabet of base64UrlNoPad, so what randomId makes passes this
// test. Dots and slashes are left out.
bool isIdChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Both bounds are inclusive. all_of is true for an empty id, so it is min that refuses one.
bool isIdOfLength(std::string_view id, std::size_t min, std::size_t max) {
  return id.size() >= min && id.size() <= max && std::all_of(id.begin(), id.end(), isIdChar);
}

bool isControl(char32_t c) { return c <= 0x1F || c == 0x7F; }

}  // namespace

template <>
const json::string& field<json::string>(const json::object& object, std::string_view key) {
  const json::value& value = member(object, key);
  if (!value.is_string()) missingOrWrongType(key);
  return value.get_string();
}

template <>
std::int64_t field<std::int64_t>(const json::object& object, std::string_view key) {
  const json::value& value = member(object, key);
  // The parser stores a number as int64 only when it is written as an integer and fits: 5.0 is a
  // double and 9223372036854775808 a uint64, so both are refused.
  if (!value.is_int64()) missingOrWrongType(key);
  return value.get_int64();
}

template <>
const json::array& field<json::array>(const json::object& object, std::string_view key) {
  const json::value& value = member(object, key);
  if (!value.is_array()) missingOrWrongType(key);
  return value.get_array();
}

template <>
const json::object& field<json::object>(const json::object& object, std::string_view key) {
  const json::value& value = member(object, key);
  if (!value.is_object()) missingOrWrongType(key);
  return value.get_object();
}

// randomId's default of 16 bytes gives 22 characters, well within these bounds.
bool isValidTransferId(std::string_view id) { return isIdOfLength(id, 8, 64); }

bool isValidFileId(std::string_view id) { return isIdOfLength(id, 1, 64); }

std::string randomBytes(std::size_t n) {
  std::string bytes(n, '\0');
  // Only a return of 1 means the bytes were filled. Anything else throws, so the zeros the string
  // starts with are not handed out as random.
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error("The secure random source failed");
  }
  return bytes;
}

std::string base64UrlNoPad(std::string_view bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Rounds 4n/3 up: 1 byte needs 2 characters, 2 need 3, 3 need 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  // Without the cast, a char of 0x80 or more could be negative and its sign bits would spill over
  // the neighbouring bytes.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One leftover byte gives two characters, two give three, with the missing bits as zeros. "f"
  // (0x66) gives 25 and 32, so "Zg".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t v = (byte(i) << 16) | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
  }
  return out;
}

std::string randomId(std::size_t bytes) { return base64UrlNoPad(randomBytes(bytes)); }

// Gathers the differences without stopping at the first, so the time does not tell where the texts
// differ. Unequal lengths count as a difference: "ab" and "abc" start acc at 2 ^ 3 = 1, which no
// later step can clear.
bool constantTimeEquals(std::string_view a, std::string_view b) {
  std::size_t acc = a.size() ^ b.size();
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    acc |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  }
  return acc == 0;
}

FileEntry FileEntry::fromJson(const json::object& object) {
  FileEntry entry{std::string(field<json::string>(object, "id")),
                  std::string(field<json::string>(object, "name")),
                  field<std::int64_t>(object, "size")};
  if (!isValidFileId(entry.id)) throw FormatError("bad file id \"" + entry.id + "\"");
  const std::size_t nameLength = utf16Length(entry.name);
  if (nameLength < 1 || nameLength > 1024) throw FormatError("bad file name");
  if (entry.size < 0) throw FormatError("negative file size");
  return entry;
}

json::object FileEntry::toJson() const { return {{"id", id}, {"name", name}, {"size", size}}; }

bool FileEntry::sameAs(const FileEntry& other) const {
  return id == other.id && name == other.name && size == other.size;
}

json::object FileStatus::toJson() const {
  // "done" is derived from savedAs, so the two cannot disagree; an unsaved file has no "savedAs"
  // member at all.
  json::object out{{"id", id}, {"received", received}, {"done", savedAs.has_value()}};
  if (savedAs) out["savedAs"] = *savedAs;
  return out;
}

DeviceInfo DeviceInfo::fromJson(const json::object& object) {
  std::string id(field<json::string>(object, "id"));
  const json::string& rawName = field<json::string>(object, "name");
  const std::size_t idLength = utf16Length(id);
  if (idLength < 1 || idLength > 64) throw FormatError("bad device id");

  std::string visible;
  // nextCodePoint moves pos past one character, whose original bytes are then copied unless it is
  // a control character.
  for (std::size_t pos = 0; pos < rawName.size();) {
    const std::size_t start = pos;
    if (!isControl(nextCodePoint(rawName, pos))) visible.append(rawName.data() + start, pos - start);
  }
  // Trimming comes after the removal, so that a space behind a control character goes too. The
  // length is checked last, which refuses a name with nothing visible left.
  std::string name(trimWhiteSpace(visible));
  const std::size_t nameLength = utf16Length(name);
  if (nameLength < 1 || nameLength > 100) throw FormatError("bad device name");

  std::string platform(field<json::string>(object, "platform"));
  return {std::move(id), std::move(name), std::move(platform)};
}

json::object DeviceInfo::toJson() const {
  return {{"id", id}, {"name", name}, {"platform", platform}};
}

std::vector<FileEntry> parseManifest(const json::object& manifest) {
  const json::array& files = field<json::array>(manifest, "files");
  if (files.empty() || files.size() > 10000) throw FormatError("a transfer needs 1 to 10000 files");
  std::vector<FileEntry> entries;
  entries.reserve(files.size());
  std::unordered_set<std::string_view> ids;
  for (const json::value& file : files) {
    if (!file.is_object()) throw FormatError("bad file entry");
    entries.push_back(FileEntry::fromJson(file.get_object()));
  }
  // The set holds views into the entries' own strings, so it is filled only once the vector has
  // stopped changing.
  for (const FileEntry& entry : entries) {
    if (!ids.insert(entry.id).second) throw FormatError("duplicate file ids");
  }
  return entries;
}

}  // namespace tolka::core
