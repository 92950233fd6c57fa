#pragma once
// Riding out a lost connection to a paired computer: a pause that grows, a fresh look at the
// pairing (the user may have paired again after the computer moved to another port), and giving
// up once the computer has been out of reach for the allowed time.
#include "tools/tolka-send/config.h"
#include "tools/tolka-send/link.h"
#include "tools/tolka-send/progress.h"
#include "tools/tolka-send/retry.h"
#include "tools/tolka-send/stopped.h"

#include <chrono>
#include <string>

namespace tolka::send {

class Reconnector {
 public:
  Reconnector(ReceiverLink& link, const ConfigStore& store, Progress& progress, std::chrono::seconds retryFor);

  // A request got through.
  void succeeded() { budget_.succeeded(); }
  // Closes the connection and waits before the next attempt; throws TransferStopped when the time
  // is up or the computer was unpaired meanwhile.
  void pauseAfter(const std::string& failure, const std::string& howToContinue);

 private:
  ReceiverLink& link_;
  const ConfigStore& store_;
  Progress& progress_;
  RetryBudget budget_;
};

}  // namespace tolka::send
