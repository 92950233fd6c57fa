/*
 * Turns a failed connection into either a pause or a TransferStopped. TransferSender::send calls
 * pauseAfter from its retry loop and announces the transfer again when it returns; each success
 * reported in between resets the budget.
 */
#include "tools/tolka-send/reconnect.h"

#include <thread>

namespace tolka::send {

Reconnector::Reconnector(ReceiverLink& link, const ConfigStore& store, Progress& progress,
                         std::chrono::seconds retryFor)
    : link_(link), store_(store), progress_(progress), budget_(retryFor) {}

void Reconnector::pauseAfter(const std::string& failure, const std::string& howToContinue) {
  link_.close();
  const auto pause = budget_.nextPause();
  const std::string& name = link_.pairing().name;
  if (!pause) {
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(budget_.limit());
    throw TransferStopped("Could not reach \"" + name + "\" for " + std::to_string(limit.count()) + " s (" + failure +
                              "); " + howToContinue,
                          false, ExitCode::unreachable);
  }
  progress_.note("Lost \"" + name + "\" (" + failure + "); trying again in " + formatDuration(*pause));
  std::this_thread::sleep_for(*pause);
  // Loaded after the sleep, not before, so that a pairing changed or removed during the pause
  // counts for the very next attempt.
  const Config config = store_.load();
  const Pairing* pairing = config.findPairing(link_.pairing().receiverId);
  if (!pairing) throw TransferStopped("\"" + name + "\" was unpaired meanwhile", false, ExitCode::refused);
  link_.setPairing(*pairing);
}

}  // namespace tolka::send
