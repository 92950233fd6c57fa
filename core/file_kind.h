#pragma once
// The kind of a file, judged by its extension alone.
#include <string_view>

namespace tolka::core {

// The order is the order of the library's per-kind counts and of the sidebar.
enum class FileKind { photo, video, document, archive, other };

// The kind of a file name (a path works too: only the last extension counts).
FileKind fileKindOf(std::string_view name);

}  // namespace tolka::core
