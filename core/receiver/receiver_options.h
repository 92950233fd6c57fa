#pragma once
// Ports and time limits of the service in one place, so that tests can use a free port and short
// limits; and how it asks the user about a phone.
#include "core/http/server.h"
#include "core/protocol.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace tolka::core {

// Asks the user whether a phone may pair. It may be abandoned when its time is up, so it takes
// the phone's description by value.
using ApprovePairing = std::function<boost::asio::awaitable<bool>(DeviceInfo)>;

struct ReceiverOptions {
  std::uint16_t preferredPort = 52530;
  // Tried when the preferred port is taken, before any free port: the one used last time, so
  // that firewall rules and phones keep finding the service. 0: none.
  std::uint16_t fallbackPort = 0;
  http::Limits limits;
  std::chrono::steady_clock::duration inviteLifetime = std::chrono::seconds(300);
  std::chrono::steady_clock::duration approvalLimit = std::chrono::seconds(60);
  std::chrono::steady_clock::duration cleanupInterval = std::chrono::hours(1);
  // Progress events of one upload or download are at least this far apart (but the last).
  std::chrono::steady_clock::duration progressInterval = std::chrono::milliseconds(250);
  // The longest a phone's GET /v1/outbox is held while nothing is queued for it.
  std::chrono::steady_clock::duration offersWaitLimit = std::chrono::seconds(30);
  // Unfinished incoming transfers one phone may hold at once (known since the start or the last
  // change of save folder).
  std::size_t maxUnfinishedPerPhone = 20;
  // Incoming transfers kept in memory, and the files they may announce in all; the least recently
  // used that no request holds are read back from their folder when next needed. Records take some
  // 140 bytes a file: 32 transfers of 10,000 files held 46 MB.
  std::size_t cachedTransfers = 32;
  std::size_t cachedFiles = 20000;
  // The time the invitation's lifetime is measured by, so that tests can move it on instead of
  // waiting for it.
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace tolka::core
