#pragma once
// An incoming transfer as the service keeps it: the files a phone announced, and the folder in
// the partial root where their bytes wait.
#include "core/protocol.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolka::core {

struct TransferFile {
  FileEntry entry;
  std::optional<std::string> savedAs;  // file name in the save folder, once saved
  // The name a completion is about to move the file to, recorded first so that a crash between
  // the move and the next record cannot lose track of the saved file ("saving" on disk).
  std::optional<std::string> saving;
};

struct Transfer {
  std::string id;
  std::string deviceId;
  std::filesystem::path dir;
  std::vector<TransferFile> files;  // manifest order; never changes after creation
  // Dropped, cleaned up or left behind by a change of save folder: requests still holding it
  // must not act on it.
  bool gone = false;
  std::uint64_t lastUsed = 0;  // when a request last took it from the cache

  std::filesystem::path manifestPath() const { return manifestPathIn(dir); }
  static std::filesystem::path manifestPathIn(const std::filesystem::path& folder) { return folder / "manifest.json"; }
  std::filesystem::path partFile(const TransferFile& file) const { return dir / (file.entry.id + ".part"); }

  // The text of "manifest.json" for the current records.
  std::string record() const;
  // Writes "manifest.json" atomically, from record() unless given.
  void save() const { save(record()); }
  void save(const std::string& text) const;
  // Marks activity: the clean-up measures a transfer's age by the manifest's modification time.
  void touch() const;
  FileStatus status(const TransferFile& file) const;
  TransferFile* file(std::string_view fileId);
  bool finished() const;

  // The transfer kept in dir/"manifest.json"; none when there is no such file. A manifest that
  // cannot be read or decoded, or a folder that is a link, throws. A file recorded as "saving"
  // whose part file is gone and whose target exists was moved before a crash: it counts as saved
  // into saveDir.
  // The transfer a "manifest.json" text describes, as written; throws FormatError when damaged.
  static Transfer parseRecord(const std::string& id, const std::filesystem::path& dir, std::string_view text);
  static std::optional<Transfer> load(const std::string& id, const std::filesystem::path& dir,
                                      const std::filesystem::path& saveDir);
};

}  // namespace tolka::core
