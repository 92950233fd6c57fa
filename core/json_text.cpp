/*
 * Writes JSON values as indented text and reads a file back as a JSON object. The writer recurses
 * through objects and arrays, appending to one string, and leaves keys and scalars to Boost.JSON
 * for quoting and escaping.
 */
#include "core/json_text.h"

#include "core/files.h"
#include "core/protocol.h"

namespace tolka::core {

namespace {

void appendIndent(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(depth * 2, ' ');
}

// The caller has already indented the line on which the value starts, so depth serves only the
// lines below it: members go one level deeper and the closing bracket returns to depth. In
// {"a":[1]} the 1 gets four spaces and its "]" two.
void appendPretty(std::string& out, const json::value& value, std::size_t depth) {
  if (const json::object* object = value.if_object()) {
    if (object->empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const json::key_value_pair& member : *object) {
      if (!first) out += ',';
      first = false;
      appendIndent(out, depth + 1);
      out += json::serialize(member.key());
      out += ": ";
      appendPretty(out, member.value(), depth + 1);
    }
    appendIndent(out, depth);
    out += '}';
  } else if (const json::array* array = value.if_array()) {
    if (array->empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const json::value& element : *array) {
      if (!first) out += ',';
      first = false;
      appendIndent(out, depth + 1);
      appendPretty(out, element, depth + 1);
    }
    appendIndent(out, depth);
    out += ']';
  } else {
    out += json::serialize(value);
  }
}

}  // namespace

std::string prettyJson(const json::value& value) {
  std::string out;
  appendPretty(out, value, 0);
  return out;
}

json::object readJsonObject(const std::filesystem::path& file) {
  const std::string text = readFile(file);
  boost::system::error_code error;
  json::value value = json::parse(text, error);
  if (error) throw FormatError(file.filename().string() + " is not valid JSON: " + error.message());
  if (!value.is_object()) throw FormatError(file.filename().string() + " does not hold a JSON object");
  // Moves the object out of the local value instead of copying the tree.
  return std::move(value.get_object());
}

}  // namespace tolka::core
