#pragma once
// What the service reports to the application, in the order it happens.
#include "core/device_store.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace tolka::core {

struct TransferProgress {
  PairedDevice device;
  std::string transferId;
  int fileIndex = 0;  // 0-based position of the current file
  int fileCount = 0;
  std::int64_t bytesDone = 0;  // of the whole transfer
  std::int64_t totalBytes = 0;
  // The current file: its announced name, its size and what is here of it.
  std::string fileName;
  std::int64_t fileSize = 0;
  std::int64_t fileBytes = 0;
  bool interrupted = false;  // the last report of an upload the phone cut off
};

struct FileSaved {
  PairedDevice device;
  std::string transferId;
  std::filesystem::path file;
  std::int64_t size = 0;
};

struct TransferFinished {
  PairedDevice device;
  std::string transferId;
  std::vector<std::filesystem::path> files;  // in the transfer's file order
};

struct TransferCancelled {
  PairedDevice device;
  std::string transferId;
  bool byPhone = false;
};

struct DevicePaired {
  PairedDevice device;
};

struct OutgoingProgress {
  PairedDevice device;
  std::string transferId;
  int fileIndex = 0;
  int fileCount = 0;
  std::int64_t bytesDone = 0;
  std::int64_t totalBytes = 0;
};

struct OutgoingFinished {
  PairedDevice device;
  std::string transferId;
};

struct OutgoingCancelled {
  PairedDevice device;
  std::string transferId;
  bool byPhone = false;
};

// The save folder's ".tolka-partial" is a link, so unfinished transfers cannot be kept there;
// message is one line for the user.
struct PartialFolderRefused {
  std::filesystem::path folder;
  std::string message;
};

using ReceiverEvent =
    std::variant<TransferProgress, FileSaved, TransferFinished, TransferCancelled, DevicePaired,
                 OutgoingProgress, OutgoingFinished, OutgoingCancelled, PartialFolderRefused>;

}  // namespace tolka::core
