#pragma once
// A received file as the library lists it, and the lookups the screens make over the list.
#include "core/file_kind.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolka::desktop {

struct LibraryFile {
  std::filesystem::path file;
  std::string name;
  std::int64_t size = 0;
  std::chrono::system_clock::time_point modified;
};

// Published lists are shared, never changed.
using LibraryFiles = std::shared_ptr<const std::vector<LibraryFile>>;

// The files whose kind is in kinds (none: all) and whose name contains the trimmed query, ignoring
// case; in list order.
std::vector<LibraryFile> filterFiles(const std::vector<LibraryFile>& files,
                                     const std::optional<std::set<core::FileKind>>& kinds, std::string_view query);
// The number of files of every kind, kinds without files included.
std::map<core::FileKind, int> countKinds(const std::vector<LibraryFile>& files);

}  // namespace tolka::desktop
