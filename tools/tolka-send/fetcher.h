#pragma once
// Fetches what a paired computer has queued for this device: each file downloaded into a state
// folder with Range resumption, checked against its size, moved into the target folder under a
// name that overwrites nothing, and confirmed. A crash or a lost confirmation never gives a
// second copy: the chosen name is recorded before the file is moved.
#include "tools/tolka-send/cli.h"
#include "tools/tolka-send/link.h"
#include "tools/tolka-send/offers.h"
#include "tools/tolka-send/progress.h"
#include "tools/tolka-send/rate_limiter.h"
#include "tools/tolka-send/reconnect.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace tolka::send {

struct ReceiveOptions {
  std::filesystem::path dir;
  bool follow = false;  // keep waiting for more after the first round
  TransferOptions transfer;
};

class OutboxFetcher {
 public:
  // Each saved file's path goes to `saved`, one per line.
  OutboxFetcher(ReceiverLink& link, const ConfigStore& store, Progress& progress, std::ostream& saved,
                const ReceiveOptions& options);

  // ExitCode::success when every offered file arrived, ExitCode::partial when some could not be
  // fetched (changed or deleted on the computer). Throws TransferStopped when it cannot go on.
  int run();

 private:
  std::vector<Offer> poll(int waitSeconds);
  // Offered files not yet confirmed and not given up on in this run.
  std::vector<Offer> wanted(const std::vector<Offer>& offers) const;
  // Removes what is kept of transfers no longer offered (declined, cancelled, finished elsewhere).
  void forgetStale(const std::vector<Offer>& offers);
  void removeEmptyStateFolders();
  void fetch(const Offer& offer);
  void fetchFile(const Offer& offer, const OfferedFile& file);
  void download(const Offer& offer, const OfferedFile& file, const std::filesystem::path& part);
  // Fills the buffer from the response body; less only at its end (0 once it has ended).
  std::size_t readChunk();
  std::filesystem::path stateDir() const;
  std::filesystem::path transferDir(const Offer& offer) const { return stateDir() / offer.id; }
  std::filesystem::path partPath(const Offer& offer, const OfferedFile& file) const {
    return transferDir(offer) / (file.id + ".part");
  }
  std::string fileTarget(const Offer& offer, const OfferedFile& file) const;

  ReceiverLink& link_;
  Progress& progress_;
  std::ostream& saved_;
  ReceiveOptions options_;
  Reconnector reconnector_;
  RateLimiter limiter_;
  std::vector<char> buffer_;
  std::set<std::string> givenUp_;  // "transfer/file" of files the computer can no longer give
  bool failed_ = false;
};

}  // namespace tolka::send
