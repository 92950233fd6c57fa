// tolka-send send PATH...: files and folders to a paired computer.
#include "core/format.h"
#include "core/protocol.h"
#include "tools/terminal.h"
#include "tools/tolka-send/commands.h"
#include "tools/tolka-send/exit_codes.h"
#include "tools/tolka-send/sender.h"

#include <chrono>
#include <iostream>

namespace tolka::send {

namespace {

// The computer deletes a transfer a day after its last activity; continuing it is pointless.
constexpr std::int64_t pendingLifetimeSeconds = 24 * 60 * 60;

// Wall-clock time, because the pending entries outlive this process and are compared by later
// runs; a steady clock would not do.
std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// `continued` only chooses the wording of the note; sending goes the same way for both.
struct Started {
  std::string transferId;
  bool continued;
};

// The unfinished transfer of these files to this computer, or a new one; remembered before
// anything is sent, so that an interrupted send continues it.
Started startTransfer(ConfigStore& store, const Pairing& pairing, const std::vector<SourceFile>& files) {
  // The key covers each path, size and modification time, so a file edited since the interrupted
  // send leads to a new transfer.
  const std::string key = transferKey(pairing.receiverId, files);
  // This id is dropped if a pending transfer matches below.
  Started started{core::randomId(), false};
  store.update([&](Config& config) {
    // Expired entries go first, whichever computer they are for, so the search cannot pick one. An
    // entry 86,400 s old stays, one of 86,401 s goes.
    std::erase_if(config.pending, [](const PendingTransfer& p) { return now() - p.updated > pendingLifetimeSeconds; });
    for (PendingTransfer& pending : config.pending) {
      if (pending.receiverId == pairing.receiverId && pending.key == key) {
        // Starts the entry's day anew, as the transfer is about to be active again.
        pending.updated = now();
        started = {pending.transferId, true};
        return;
      }
    }
    config.pending.push_back({started.transferId, pairing.receiverId, key, describeFiles(files), now()});
  });
  return started;
}

}  // namespace

int sendCommand(const CommandLine& line, ConfigStore& store) {
  if (line.arguments.empty()) throw UsageError("send needs at least one file or folder");
  const TransferOptions options = transferOptions(line);
  const Pairing pairing = store.load().choose(line.option("--to"));
  Sources sources = collectSources(line.arguments);
  Progress progress(std::cerr, tools::isTerminal(tools::Stream::errors), 0, 0, line.verbosity);
  for (const SkippedSource& skipped : sources.skipped) progress.warn("Skipped " + skipped.path + ": " + skipped.reason);
  std::size_t skipped = sources.skipped.size();
  if (sources.files.empty()) {
    throw Failure(skipped ? "Nothing to send: no file could be read" : "Nothing to send: the folders hold no files",
                  skipped ? ExitCode::partial : ExitCode::failure);
  }
  const std::int64_t bytes = totalBytes(sources.files);
  const std::size_t fileCount = sources.files.size();
  const auto batches = splitIntoBatches(std::move(sources.files));

  progress.start(bytes, fileCount);
  ReceiverLink link(pairing);
  TransferSender sender(link, store, progress, options);
  for (const std::vector<SourceFile>& batch : batches) {
    const Started started = startTransfer(store, pairing, batch);
    progress.note((started.continued ? "Continuing transfer " : "Sending transfer ") + started.transferId + " to \"" +
                  pairing.name + "\": " + describeFiles(batch));
    std::size_t left = 0;
    try {
      left = sender.send(started.transferId, batch);
    } catch (const TransferStopped& e) {
      if (e.transferGone) store.forgetPending(started.transferId);
      progress.finish();
      throw;
    }
    // A transfer with files left out stays unfinished on the computer: once they can be read
    // again, the same send sends only them.
    if (left == 0) store.forgetPending(started.transferId);
    skipped += left;
  }
  progress.finish();
  progress.note("Sent " + countOfFiles(progress.filesFinished()) + " (" + core::formatBytes(bytes) + ") to \"" +
                pairing.name + "\" in " + formatDuration(progress.elapsed()) + " · " + formatRate(progress.rate()));
  if (skipped == 0) return 0;
  progress.warn(countOfFiles(skipped) + " skipped (see above)");
  return static_cast<int>(ExitCode::partial);
}

}  // namespace tolka::send
