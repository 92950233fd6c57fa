#pragma once
// Files the user queued for phones: the outbox, the offers a phone polls for (held while nothing
// is queued), downloads, and the phone's and the computer's ends of a transfer.
#include "core/http/server.h"
#include "core/outbox.h"
#include "core/receiver/service_context.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tolka::core {

class OutgoingDelivery {
 public:
  // The queued transfers are kept in outboxDir.
  OutgoingDelivery(const ServiceContext& service, std::filesystem::path outboxDir);

  // Reads back the queued transfers of the phones still paired.
  void load();

  // GET /v1/outbox[?wait=N]: the phone's queued transfers, held up to N seconds while there are none.
  boost::asio::awaitable<void> offers(http::Request& request, const PairedDevice& device);
  // GET /v1/outbox/{transfer}/files/{file}, from a byte on with a Range.
  boost::asio::awaitable<void> serve(http::Request& request, const PairedDevice& device,
                                     const std::string& transferId, const std::string& fileId);
  // The phone has a file; the last one ends the transfer. 410 when withdrawn on the computer.
  void delivered(const PairedDevice& device, const std::string& transferId, const std::string& fileId);
  // The phone declines a transfer; another phone's or an unknown one is ignored.
  void declined(const PairedDevice& device, const std::string& transferId);

  OutgoingTransfer sendTo(const PairedDevice& device, const std::vector<std::filesystem::path>& files);
  // Withdraws a queued transfer and refuses its id for the rest of the run; an unknown id is ignored.
  void cancel(const std::string& transferId);
  std::vector<OutgoingTransfer> all() const { return outbox_.all(); }
  // Withdraws every transfer of the phone; its waiting polls answer now.
  void forgetDevice(const std::string& deviceId);
  // Polls wait no more from now on; returns once those woken have answered.
  boost::asio::awaitable<void> stopWaiting();

 private:
  // The phone's queued transfer and file; 410 when cancelled on the computer, else 404.
  std::pair<OutgoingTransfer*, OutgoingFile*> outgoingFile(const PairedDevice& device, const std::string& transferId,
                                                           const std::string& fileId);

  ServiceContext service_;
  Outbox outbox_;
  bool stopping_ = false;  // offers requests no longer wait
  std::size_t answeringOffers_ = 0;  // offers requests between their wait and their answer
  boost::asio::steady_timer offersAnswered_;  // woken when one of them has answered
};

}  // namespace tolka::core
