#pragma once
// Sends one transfer to a paired computer: announces the files, uploads each from the byte count
// the computer holds, completes it with its SHA-256, and carries on after lost connections. Runs
// of small and medium files go several at a time over several connections, each with a few
// files in flight: for them the round trips and the computer's flushes, not the bytes alone,
// take the time.
#include "tools/tolka-send/cli.h"
#include "tools/tolka-send/config.h"
#include "tools/tolka-send/file_source.h"
#include "tools/tolka-send/link.h"
#include "tools/tolka-send/progress.h"
#include "tools/tolka-send/rate_limiter.h"
#include "tools/tolka-send/reconnect.h"
#include "tools/tolka-send/sources.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolka::send {

class TransferSender {
 public:
  TransferSender(ReceiverLink& link, const ConfigStore& store, Progress& progress, const TransferOptions& options);

  // Returns when every file is saved on the computer or skipped (it could not be read, or changed
  // while it was sent), with the count of those skipped; throws TransferStopped otherwise.
  std::size_t send(const std::string& transferId, const std::vector<SourceFile>& files);

 private:
  struct SideBySide;

  void announce();
  void sendAll();
  // Sends the unsaved files of [first, end) over this link and more, side by side.
  void sendSideBySide(std::size_t first, std::size_t end);
  // Opens connections beside the first up to `count` in all (the run's growing lock held).
  void addSides(SideBySide& run, std::size_t count);
  // Adds connections while that raises the rate; called as answers come in and bytes go.
  void grow(SideBySide& run);
  // The files one connection of a run takes (the first connection is ordinal 0), until the run
  // has none left, stops, or wants fewer connections.
  void sendOver(ReceiverLink& link, std::vector<char>& buffer, SideBySide& run, std::size_t ordinal);
  // Files of the run that no connection took yet.
  static std::size_t left(const SideBySide& run);
  // The next unsaved file of the run for that connection, if any.
  std::optional<std::size_t> take(SideBySide& run, std::size_t ordinal);
  // Sends a file alone on the link: in one piece, or streamed and resumed as needed.
  // `damaged` counts the times it already arrived damaged.
  void sendFile(ReceiverLink& link, std::vector<char>& buffer, std::size_t index, int damaged = 0);
  // sendFile, or a warning when the file cannot be read or changed while it was sent.
  void sendOrSkip(ReceiverLink& link, std::vector<char>& buffer, std::size_t index, int damaged = 0);
  void skip(std::size_t index, const SourceError& error);
  bool settled(std::size_t index) const { return saved_[index] || skipped_[index]; }
  void sendAlone(ReceiverLink& link, std::vector<char>& buffer, SideBySide& run, std::size_t index);
  // The first bytes of a file, alone, for a connection that waits for its first answer.
  void sendOpeningPiece(ReceiverLink& link, std::size_t index, std::vector<char>& buffer);
  // A file sent from its first byte that fits the buffer in one piece.
  bool fitsWhole(std::size_t index, const std::vector<char>& buffer) const;
  // Such a file goes out with its completion right behind it, their answers read later: one
  // round trip and one write instead of two, and several files can be on their way at once.
  void queueWhole(ReceiverLink& link, std::size_t index, std::vector<char>& buffer);
  // Reads the two answers of the oldest file queued whole. Returns false, with the bytes the
  // computer holds noted, when the file is not saved yet; the link is then closed, and the
  // computer saw none of the requests queued behind.
  bool answerWhole(ReceiverLink& link, std::size_t index);
  // Whether a file refused with `error` can still be sent, noting what the computer holds.
  bool recoverable(const ServerError& error, std::size_t index, int& damaged);
  // Streams the file from the byte count the computer holds, feeding hasher if any.
  std::int64_t upload(ReceiverLink& link, std::size_t index, FileSource& source, core::Sha256* hasher,
                      std::vector<char>& buffer);
  // Counts bytes of the file written to the computer.
  void sent(std::size_t index, std::int64_t bytes);
  // The bytes an upload's answer says the computer holds, past `offset`.
  std::int64_t received(const boost::json::object& answer, std::int64_t offset);
  // The bytes the computer holds after an upload refused with `error`; throws the others.
  static std::int64_t heldAfter(const ServerError& error, std::int64_t size);
  void complete(ReceiverLink& link, std::size_t index, const std::string& sha256, bool streamedWhole);
  void saved(std::size_t index);
  void setHeld(std::size_t index, std::int64_t bytes);
  void succeeded();
  void checkStillWanted();
  TransferStopped failureOf(const ServerError& error) const;
  std::string fileTarget(std::size_t index) const;

  ReceiverLink& link_;
  const ConfigStore& store_;
  Progress& progress_;
  RateLimiter limiter_;
  Reconnector reconnector_;
  std::vector<char> buffer_;
  std::string transferId_;
  const std::vector<SourceFile>* files_ = nullptr;
  std::vector<std::int64_t> held_;  // bytes the computer holds (or is being sent) per file
  // One byte per file, not std::vector<bool>: two threads set the entries of different files.
  std::vector<char> saved_;
  std::vector<char> skipped_;
  std::vector<char> opened_;  // began with a piece alone on a new connection: not resumed
  std::optional<std::size_t> current_;  // the file that failed, for error messages
  std::mutex reconnecting_;            // the reconnector is shared by files sent side by side
  std::atomic<std::uint64_t> delivered_ = 0;  // bytes all connections delivered, for the rate
};

}  // namespace tolka::send
