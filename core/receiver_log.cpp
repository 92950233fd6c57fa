/*
 * Turns receiver events into log lines, keeping just enough per-transfer state to avoid a line per
 * event. An event is dispatched on its type; the first progress report of a transfer opens its
 * entry and writes the starting line, and later ones stay silent unless an upload was interrupted.
 * Saves add to the entry's totals, which the closing line reads before the entry is dropped.
 * Announcements arrive by a separate call and touch none of this state.
 */
#include "core/receiver_log.h"

#include "core/log.h"
#include "core/text.h"

#include <variant>

namespace tolka::core {

namespace {

spdlog::logger& log() { return logger(LogArea::transfers); }

std::string inQuotes(std::string_view name) { return "\"" + printable(name) + "\""; }

}  // namespace

void TransferLog::announced(const PairedDevice& device, const std::string& transferId,
                            const std::vector<FileEntry>& files, bool again) {
  std::int64_t bytes = 0;
  for (const FileEntry& file : files) bytes += file.size;
  log().info("{} {} from \"{}\": {} file(s), {} bytes", again ? "announced again" : "announced", transferId,
             device.name, files.size(), bytes);
  // A resume gets the summary line only; its names are not listed again.
  if (again) return;
  std::string line;
  const auto flush = [&] {
    log().info("files of {}: {}", transferId, line);
    line.clear();
  };
  for (const FileEntry& file : files) {
    if (!line.empty()) line += ", ";
    line += inQuotes(file.name) + " " + std::to_string(file.size);
    // Checked after the entry is added, so an entry is never split and a line may run over: 990
    // bytes plus an entry of 40 is written as 1030.
    if (line.size() >= namesPerLine) flush();
  }
  if (!line.empty()) flush();
}

void TransferLog::saved(const FileSaved& e) {
  // Creates the entry if no progress report came first; a later one then writes no "receiving"
  // line.
  Receiving& receiving = receiving_[e.transferId];
  ++receiving.savedFiles;
  receiving.savedBytes += e.size;
  if (e.size >= largeFile) {
    // Large files count in the totals but not towards the next summary: after 2 large and 1000
    // small ones it says 1002 files saved.
    log().info("saved {} ({} bytes) of {} from \"{}\"", inQuotes(e.file.string()), e.size, e.transferId, e.device.name);
  } else if (++receiving.sinceLine == smallFilesPerLine) {
    receiving.sinceLine = 0;
    log().info("saving {} from \"{}\": {}, the last {}", e.transferId, e.device.name, savedSoFar(e.transferId),
               inQuotes(e.file.string()));
  }
}

std::string TransferLog::savedSoFar(const std::string& transferId) const {
  // Looked up without inserting, as a new entry would suppress the "receiving" line.
  const auto found = receiving_.find(transferId);
  if (found == receiving_.end()) return "no file saved";
  return std::to_string(found->second.savedFiles) + " file(s) saved, " + std::to_string(found->second.savedBytes) +
         " bytes";
}

void TransferLog::operator()(const ReceiverEvent& event) {
  // PartialFolderRefused matches no branch and is dropped here; the receiver logs it itself when
  // emitting it.
  std::visit(
      [this](const auto& e) {
        using Event = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Event, TransferProgress>) {
          if (receiving_.try_emplace(e.transferId).second) {
            log().info("receiving {} from \"{}\": {} file(s), {} of {} bytes already here", e.transferId,
                       e.device.name, e.fileCount, e.bytesDone, e.totalBytes);
          }
          if (e.interrupted) {
            log().info("upload of {} (file {} of {}) from \"{}\" interrupted: {} of {} bytes here", inQuotes(e.fileName),
                       e.fileIndex + 1, e.transferId, e.device.name, e.fileBytes, e.fileSize);
          }
        } else if constexpr (std::is_same_v<Event, FileSaved>) {
          saved(e);
        } else if constexpr (std::is_same_v<Event, TransferFinished>) {
          // The event lists the whole transfer, the totals only what this run saved: after a
          // restart, 10 files may stand beside 6 saved.
          log().info("finished {} from \"{}\": {} file(s), {}", e.transferId, e.device.name, e.files.size(),
                     savedSoFar(e.transferId) + " in this run");
          receiving_.erase(e.transferId);
        } else if constexpr (std::is_same_v<Event, TransferCancelled>) {
          log().info("cancelled {} from \"{}\" {}: {}", e.transferId, e.device.name,
                     e.byPhone ? "on the phone" : "on the computer", savedSoFar(e.transferId));
          receiving_.erase(e.transferId);
        } else if constexpr (std::is_same_v<Event, DevicePaired>) {
          logger(LogArea::pairing).info("paired \"{}\" ({}, {})", e.device.name, e.device.platform, e.device.id);
        } else if constexpr (std::is_same_v<Event, OutgoingProgress>) {
          // Inserting succeeds only for the first report, so later ones add no line.
          if (sending_.insert(e.transferId).second) {
            log().info("sending {} to \"{}\": {} file(s), {} bytes", e.transferId, e.device.name, e.fileCount,
                       e.totalBytes);
          }
        } else if constexpr (std::is_same_v<Event, OutgoingFinished>) {
          sending_.erase(e.transferId);
          log().info("\"{}\" has every file of {}", e.device.name, e.transferId);
        } else if constexpr (std::is_same_v<Event, OutgoingCancelled>) {
          sending_.erase(e.transferId);
          log().info("{} to \"{}\" {}", e.transferId, e.device.name,
                     e.byPhone ? "declined on the phone" : "cancelled on the computer");
        }
      },
      event);
}

}  // namespace tolka::core
