#pragma once
// SHA-256 of a stream taken off the thread that receives it: while the receive loop fills the
// next chunk, the one before is hashed on a pool thread, in order. A stream that fits in one
// chunk is hashed on the spot, where handing it over would cost more than hashing it.
#include "core/async/signal.h"
#include "core/digest.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tolka::core {

class HashStage {
 public:
  // executor is the caller's: it is resumed there. spare, if given, is the buffer the first add
  // hands over, instead of a new one.
  HashStage(boost::asio::thread_pool& pool, boost::asio::any_io_executor executor, bool singleChunk,
            std::vector<char> spare = {});

  // Starts hashing the first size bytes of chunk after the chunk before it, and hands the caller
  // another buffer of the same size to fill meanwhile.
  boost::asio::awaitable<void> add(std::vector<char>& chunk, std::size_t size);
  // The digest of everything added, as 64 lower-case hex digits.
  boost::asio::awaitable<std::string> finish();
  // After finish: the buffer it held, for the next stream.
  std::vector<char> takeBuffer() { return std::move(state_->hashing); }

 private:
  boost::asio::awaitable<void> settle();

  // Shared with the pool thread, so that an upload that ends early cannot pull it away.
  struct State {
    DigestSink sink;
    Sha256 hasher{sink};
    std::vector<char> hashing;
  };
  boost::asio::thread_pool& pool_;
  boost::asio::any_io_executor executor_;
  bool singleChunk_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::shared_ptr<Signal> pending_;  // the chunk on the pool thread; none when idle
};

}  // namespace tolka::core
