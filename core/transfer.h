#pragma once
// An incoming transfer as the service keeps it: the files a phone announced, and the folder in
// the partial root where their bytes wait.
#include "core/protocol.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // Position of each file id in files, made at the first look-up: a look-up per request must
  // not walk ten thousand entries.
  std::unordered_map<std::string, std::size_t> fileIndex{};
  // Kept as files are saved, so that progress and the end of a transfer cost the same at any
  // number of files.
  std::int64_t totalBytes = 0;
  std::int64_t savedBytes = 0;
  std::size_t savedFiles = 0;

  std::filesystem::path manifestPath() const { return manifestPathIn(dir); }
  static std::filesystem::path manifestPathIn(const std::filesystem::path& folder) { return folder / "manifest.json"; }
  // Completions are appended here, one JSON line each, instead of rewriting the whole manifest:
  // the cost of a completion must not grow with the number of files.
  std::filesystem::path completionsPath() const { return completionsPathIn(dir); }
  static std::filesystem::path completionsPathIn(const std::filesystem::path& folder) {
    return folder / "completions.log";
  }
  std::filesystem::path partFile(const TransferFile& file) const { return dir / (file.entry.id + ".part"); }

  // The text of "manifest.json" for the current records.
  std::string record() const;
  // Writes "manifest.json" atomically, from record() unless given.
  void save() const { save(record()); }
  void save(const std::string& text) const;
  // A line of the completions log: the name a file is about to be moved to ("saving"), or the
  // name it was moved to ("savedAs").
  enum class Step { saving, saved };
  static std::string completionLine(std::string_view fileId, Step step, std::string_view name);
  // Appends lines to the completions log of the transfer kept in folder, unflushed: a line lost
  // in a crash is recovered from "saving" when read back. Touches nothing but the files, so it
  // may run on any thread. Throws std::filesystem::filesystem_error, leaving no partial line.
  static void appendCompletions(const std::filesystem::path& folder, std::string_view lines);
  // The same, flushed to disk before returning (with a log made just now as an entry of folder),
  // together with flushedAlong: one journal commit covers them all.
  static void recordCompletions(const std::filesystem::path& folder, std::string_view lines,
                                const std::vector<std::filesystem::path>& flushedAlong);
  // Writes every record into "manifest.json" and removes the completions log.
  void fold() const { fold(record()); }
  // The same with the record already written out; touches only files, so it may run on any thread.
  void fold(const std::string& text) const;
  // Marks activity: the clean-up measures a transfer's age by the manifest's modification time.
  void touch() const;
  FileStatus status(const TransferFile& file) const;
  TransferFile* file(std::string_view fileId);
  bool finished() const { return savedFiles == files.size(); }
  // Records the file as saved under name (a file name in the save folder).
  void markSaved(TransferFile& file, std::string name);
  // Counts the totals anew from the records.
  void recount();

  // The transfer a "manifest.json" text describes, as written; throws FormatError when damaged.
  static Transfer parseRecord(const std::string& id, const std::filesystem::path& dir, std::string_view text);
  // Applies a completions log's text to the records. A last line without its line end was cut
  // by a crash and is ignored; any other damage throws FormatError. Returns the length of the
  // text up to its last whole line.
  std::size_t applyCompletions(std::string_view text);
  // The transfer kept in dir/"manifest.json" and its completions log, folded together; none when
  // there is no manifest. A manifest or log that cannot be read or decoded, or a folder that is a
  // link, throws. A file recorded as "saving" whose part file is gone and whose target exists was
  // moved before a crash: it counts as saved into saveDir.
  static std::optional<Transfer> load(const std::string& id, const std::filesystem::path& dir,
                                      const std::filesystem::path& saveDir);
};

}  // namespace tolka::core
