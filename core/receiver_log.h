#pragma once
// What the service tells the log about transfers: when one starts receiving, each saved file,
// how it ended. Secrets never pass through here.
#include "core/receiver_events.h"

#include <set>
#include <string>

namespace tolka::core {

class TransferLog {
 public:
  void operator()(const ReceiverEvent& event);

 private:
  std::set<std::string> receiving_;   // transfers with a first progress line
  std::set<std::string> sending_;
};

}  // namespace tolka::core
