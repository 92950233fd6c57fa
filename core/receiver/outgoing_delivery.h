#pragma once
// Files the user queued for phones: the outbox, the offers a phone polls for (held while nothing
// is queued), downloads, and the phone's and the computer's ends of a transfer.
#include "core/outbox.h"
#include "core/receiver/service_context.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tolka::core {

// Where an answer to a phone goes: a JSON body, or a head and then a body streamed after it.
class PhoneAnswer {
 public:
  virtual ~PhoneAnswer() = default;
  virtual boost::asio::awaitable<void> jsonBody(int status, const json::object& body) = 0;
  // The head of a streamed answer: its status, the Content-Range of a ranged one and the body's
  // length.
  virtual boost::asio::awaitable<void> begin(int status, std::optional<std::string> contentRange,
                                             std::uint64_t length) = 0;
  virtual boost::asio::awaitable<void> write(boost::asio::const_buffer bytes) = 0;
};

class OutgoingDelivery {
 public:
  // The queued transfers are kept in outboxDir.
  OutgoingDelivery(const ServiceContext& service, std::filesystem::path outboxDir);

  // Reads back the queued transfers of the phones still paired.
  void load();

  // Answers with the phone's queued transfers, after waiting up to waitSeconds (as the phone
  // asked, within limits) while there are none.
  boost::asio::awaitable<void> offers(const PairedDevice& device, std::int64_t waitSeconds, PhoneAnswer& answer);
  // Streams a queued file, from the byte a Range header value names on.
  boost::asio::awaitable<void> serve(const PairedDevice& device, const std::string& transferId,
                                     const std::string& fileId, std::optional<std::string> range,
                                     PhoneAnswer& answer);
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
