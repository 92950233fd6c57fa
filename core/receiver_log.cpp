/*
 * Turns each receiver event into at most one log line. Two sets of transfer ids carry state
 * between calls: the first progress event adds an id, and a finish or cancel removes it.
 */
#include "core/receiver_log.h"

#include "core/log.h"

#include <variant>

namespace tolka::core {

namespace {

spdlog::logger& log() { return logger(LogArea::transfers); }

}  // namespace

void TransferLog::operator()(const ReceiverEvent& event) {
  // Branches are picked at compile time, as the event types have different fields.
  // PartialFolderRefused matches none and adds no line here; usablePartialRoot logs its message
  // before emitting it.
  std::visit(
      [this](const auto& e) {
        using Event = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Event, TransferProgress>) {
          // True only when the id is new to the set: progress at 0, 500 and 900 bytes logs one
          // line, with 0.
          if (receiving_.insert(e.transferId).second) {
            log().info("receiving {} from \"{}\": {} file(s), {} of {} bytes already here", e.transferId,
                       e.device.name, e.fileCount, e.bytesDone, e.totalBytes);
          }
        } else if constexpr (std::is_same_v<Event, FileSaved>) {
          log().info("saved {} of {} from \"{}\"", e.file.string(), e.transferId, e.device.name);
        } else if constexpr (std::is_same_v<Event, TransferFinished>) {
          // Lets a later transfer under the same id log its start again.
          receiving_.erase(e.transferId);
          log().info("finished {} from \"{}\": {} file(s)", e.transferId, e.device.name, e.files.size());
        } else if constexpr (std::is_same_v<Event, TransferCancelled>) {
          receiving_.erase(e.transferId);
          log().info("cancelled {} from \"{}\" {}", e.transferId, e.device.name,
                     e.byPhone ? "on the phone" : "on the computer");
        } else if constexpr (std::is_same_v<Event, DevicePaired>) {
          logger(LogArea::pairing).info("paired \"{}\" ({}, {})", e.device.name, e.device.platform, e.device.id);
        } else if constexpr (std::is_same_v<Event, OutgoingProgress>) {
          // Progress comes from each file's download, so the set keeps this to one line per
          // transfer.
          if (sending_.insert(e.transferId).second) {
            log().info("sending {} to \"{}\": {} file(s), {} bytes", e.transferId, e.device.name, e.fileCount,
                       e.totalBytes);
          }
        } else if constexpr (std::is_same_v<Event, OutgoingFinished>) {
          // Sent once the phone has confirmed the last file, not when its bytes were written.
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
