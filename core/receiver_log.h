#pragma once
// What the service tells the log about transfers: each announcement with its files' names and
// sizes, when one starts receiving, uploads the phone cut off, how it ended. Files are saved by
// the ten thousand in a backup, so small ones are counted and summarised instead of a line each:
// rotation then keeps days of pairings, cancels and full disks, not minutes. Secrets never pass
// through here; names from phones are logged with their control characters written out.
#include "core/protocol.h"
#include "core/receiver_events.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tolka::core {

class TransferLog {
 public:
  // Files from this size up get a line each when saved.
  static constexpr std::int64_t largeFile = 16 * 1024 * 1024;
  // Small files saved get a line per this many.
  static constexpr int smallFilesPerLine = 1000;
  // Announced names are packed into lines of about this many bytes.
  static constexpr std::size_t namesPerLine = 1000;

  // A manifest the service accepted; `again` when the transfer was known already (a resume).
  void announced(const PairedDevice& device, const std::string& transferId, const std::vector<FileEntry>& files,
                 bool again);
  void operator()(const ReceiverEvent& event);

 private:
  struct Receiving {
    std::int64_t savedFiles = 0;
    std::int64_t savedBytes = 0;
    int sinceLine = 0;  // small files saved since the last line about them
  };
  void saved(const FileSaved& event);
  std::string savedSoFar(const std::string& transferId) const;

  std::map<std::string, Receiving> receiving_;  // transfers with a first progress line
  std::set<std::string> sending_;
};

}  // namespace tolka::core
