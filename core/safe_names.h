#pragma once
// File names chosen on a phone, made safe for the save folder: no path, nothing Windows refuses,
// no device name, at most 200 UTF-16 code units. The product must produce names Windows accepts
// even when it runs on Linux, so the Windows rules apply on every platform.
#include <string>
#include <string_view>

namespace tolka::core {

// A file name split before its extension; the extension keeps its dot or is empty.
struct NameParts {
  std::string stem;
  std::string extension;
};

// Splits at the last "." unless that dot starts the name or more than 20 code units follow it:
// "archive.tar.gz" -> "archive.tar" + ".gz", ".profile" -> ".profile" + "".
NameParts splitExtension(std::string_view name);

// A name that Windows accepts and that cannot leave the folder it is saved in; never empty.
std::string safeFileName(std::string_view name);

}  // namespace tolka::core
