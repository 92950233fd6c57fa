#pragma once
// What the parts of the service share: the engine they run on, the pool that takes their blocking
// file work, the phones paired with this computer (read only), where their events go, and the
// limits. Each part keeps its own state beside it.
#include "core/async/event_channel.h"
#include "core/device_store.h"
#include "core/receiver/receiver_options.h"
#include "core/receiver_events.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/thread_pool.hpp>

namespace tolka::core {

struct ServiceContext {
  boost::asio::any_io_executor executor;
  boost::asio::thread_pool& pool;
  const PairedDeviceStore& devices;
  EventChannel<ReceiverEvent>& events;
  ReceiverOptions options;
};

}  // namespace tolka::core
