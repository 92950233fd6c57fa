#pragma once
// The phone page's built files, embedded at build time: the definition of webFiles() is generated
// from what web/build.mjs writes (cmake/build_web_page.cmake).
#include <span>
#include <string_view>

namespace tolka::core {

struct WebFile {
  std::string_view path;         // as served: "/web/" for index.html, "/web/NAME" for the others
  std::string_view contentType;
  std::string_view etag;         // the quoted SHA-256 of the bytes
  bool immutable;                // named by its content's hash, so browsers may keep it for good
  std::string_view bytes;
};

std::span<const WebFile> webFiles();

}  // namespace tolka::core
