/*
 * Keeps at most one chunk on the pool: add waits for the one before, swaps buffers with the caller
 * and posts the new one, and finish waits for the last before closing the hasher.
 */
#include "core/hash_stage.h"

#include <boost/asio/post.hpp>

namespace tolka::core {

namespace asio = boost::asio;

HashStage::HashStage(asio::thread_pool& pool, asio::any_io_executor executor, bool singleChunk,
                     std::vector<char> spare)
    : pool_(pool), executor_(std::move(executor)), singleChunk_(singleChunk) {
  state_->hashing = std::move(spare);
}

asio::awaitable<void> HashStage::settle() {
  if (!pending_) co_return;
  co_await pending_->wait();
  pending_.reset();
}

asio::awaitable<void> HashStage::add(std::vector<char>& chunk, std::size_t size) {
  if (singleChunk_) {
    state_->hasher.add(chunk.data(), size);
    co_return;
  }
  // Until this returns, the pool thread may still be using hasher and hashing, so neither may be
  // touched earlier.
  co_await settle();
  state_->hashing.resize(chunk.size());
  chunk.swap(state_->hashing);
  pending_ = std::make_shared<Signal>(executor_);
  asio::post(pool_, [state = state_, done = pending_, executor = executor_, size] {
    state->hasher.add(state->hashing.data(), size);
    // Posted back so that the signal is set on the caller's executor, not on the pool thread.
    asio::post(executor, [done] { done->set(); });
  });
}

asio::awaitable<std::string> HashStage::finish() {
  co_await settle();
  state_->hasher.close();
  co_return state_->sink.hex();
}

}  // namespace tolka::core
