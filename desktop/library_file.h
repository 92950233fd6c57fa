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
  // The file's path as the platform spells it, converting to and from std::filesystem::path: a
  // path object keeps each of its components apart too, which costs some 300 bytes more per file.
  std::filesystem::path::string_type file;
  std::string name;
  std::int64_t size = 0;
  std::chrono::system_clock::time_point modified;
};

// Published lists are shared, never changed.
using LibraryFiles = std::shared_ptr<const std::vector<LibraryFile>>;

// Some files of a published list, in list order. It points into the list rather than copying
// it, so choosing from 100,000 files costs only their positions.
class FileSelection {
 public:
  FileSelection() = default;
  // The whole list.
  explicit FileSelection(LibraryFiles files) : files_(std::move(files)) {}
  FileSelection(LibraryFiles files, std::vector<std::size_t> positions)
      : files_(std::move(files)), positions_(std::move(positions)) {}

  std::size_t size() const { return positions_ ? positions_->size() : files_ ? files_->size() : 0; }
  bool empty() const { return size() == 0; }
  const LibraryFile& operator[](std::size_t index) const { return (*files_)[positions_ ? (*positions_)[index] : index]; }
  const LibraryFile& front() const { return (*this)[0]; }

 private:
  LibraryFiles files_;
  std::optional<std::vector<std::size_t>> positions_;  // none: all of them
};

// The files whose kind is in kinds (none: all) and whose name contains the trimmed query, ignoring
// case; in list order.
FileSelection filterFiles(LibraryFiles files, const std::optional<std::set<core::FileKind>>& kinds,
                          std::string_view query);
// The number of files of every kind, kinds without files included.
std::map<core::FileKind, int> countKinds(const std::vector<LibraryFile>& files);

}  // namespace tolka::desktop
