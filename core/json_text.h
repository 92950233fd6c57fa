#pragma once
// JSON text of the files the service keeps in its data folder.
#include <boost/json.hpp>

#include <filesystem>
#include <string>

namespace tolka::core {

// The value with an indent of two spaces per level, one member or element per line, "key": value,
// {} and [] when empty, non-ASCII text written as itself and no line break at the end.
std::string prettyJson(const boost::json::value& value);

// The JSON object held by a file. A file that is not valid UTF-8 JSON or whose top-level value is
// not an object is a FormatError naming the file; read failures pass through.
boost::json::object readJsonObject(const std::filesystem::path& file);

}  // namespace tolka::core
