#pragma once
// One receiver per data folder: the desktop program and tolka-receiver each hold the lock of
// "tolka.lock" in the data folder for as long as they run, and note in it who they are, so that
// a second start can tell the user which program to stop.
#include "core/native_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tolka::core {

struct LockHolder {
  std::string program;  // "tolka-receiver", "tolka"
  std::int64_t pid = 0;
  std::string stop;  // what stops it: "systemctl --user stop tolka-receiver"
};

// The exit status of a program that finds its data folder held by another.
inline constexpr int alreadyRunningStatus = 3;

// "Tolka is already running as tolka-receiver (pid 1234); stop it with: systemctl --user stop
// tolka-receiver"; without a note, that it runs on the folder.
std::string alreadyRunningText(const std::optional<LockHolder>& holder, const std::filesystem::path& folder);

class DataFolderLock {
 public:
  // Takes the folder's lock for this process, noting `program`, this process's id and `stop`.
  // Throws std::filesystem::filesystem_error when the lock file cannot be opened.
  DataFolderLock(const std::filesystem::path& folder, std::string program, std::string stop);

  bool taken() const { return !holder_; }
  // When another process holds the lock: what it noted; an empty program when the note could not
  // be read.
  const std::optional<LockHolder>& holder() const { return holder_; }

  static std::filesystem::path fileIn(const std::filesystem::path& folder) { return folder / "tolka.lock"; }

 private:
  NativeFile file_;
  std::optional<LockHolder> holder_;
};

}  // namespace tolka::core
