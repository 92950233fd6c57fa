#pragma once
// An incoming transfer as the service keeps it: the files a phone announced, and the folder in
// the partial root where their bytes wait.
#include "core/protocol.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolka::core {

struct TransferFile {
  FileEntry entry;
  std::optional<std::string> savedAs;  // file name in the save folder, once saved
};

struct Transfer {
  std::string id;
  std::string deviceId;
  std::filesystem::path dir;
  std::vector<TransferFile> files;  // manifest order; never changes after creation

  std::filesystem::path manifestPath() const { return manifestPathIn(dir); }
  static std::filesystem::path manifestPathIn(const std::filesystem::path& folder) { return folder / "manifest.json"; }
  std::filesystem::path partFile(const TransferFile& file) const { return dir / (file.entry.id + ".part"); }

  // Writes "manifest.json" atomically.
  void save() const;
  // Marks activity: the clean-up measures a transfer's age by the manifest's modification time.
  void touch() const;
  FileStatus status(const TransferFile& file) const;
  TransferFile* file(std::string_view fileId);
  bool finished() const;

  // The transfer kept in dir/"manifest.json"; none when there is no such file. A manifest that
  // cannot be read or decoded throws.
  static std::optional<Transfer> load(const std::string& id, const std::filesystem::path& dir);
};

}  // namespace tolka::core
