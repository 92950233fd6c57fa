#pragma once
// Runs blocking work (hashing a large file, deleting a folder tree, listing a folder) away from
// the engine thread and resumes the caller on its own executor, so other work goes on meanwhile.
// A failure of the work is rethrown in the caller.
//
// GCC 12 destroys lambda temporaries inside a co_await expression twice, so callers build the
// awaitable in a named variable first: `auto hashing = offload(pool, work); co_await std::move(hashing);`
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/async/semaphore.h"

#include <cstddef>
#include <memory>
#include <exception>
#include <thread>
#include <type_traits>

namespace tolka::core {

namespace detail {

template <class Result>
struct Completion {
  using Signature = void(std::exception_ptr, Result);
};
template <>
struct Completion<void> {
  using Signature = void(std::exception_ptr);
};

// Hands a finished result to the handler on its executor. `post` still wakes the caller's event
// loop after the handler is queued, so the handler waits until `post` has returned here: until
// then the loop must not finish and be destroyed under this thread. `keep` (a work guard) goes
// along and ends on that executor, after the handler.
template <class Executor, class Complete>
void postCompletion(const Executor& executor, Complete complete) {
  auto posted = std::make_shared<Semaphore>(0);
  boost::asio::post(executor, [complete = std::move(complete), posted]() mutable {
    posted->acquire();
    complete();
  });
  posted->release();
}

// Runs work on the calling thread and hands its result, or its failure, to the handler on the
// handler's executor.
template <class Handler, class F, class Keep = std::nullptr_t>
void runAndComplete(Handler handler, F& work, Keep keep = nullptr) {
  namespace asio = boost::asio;
  using Result = std::invoke_result_t<F&>;
  std::exception_ptr failure;
  const auto executor = asio::get_associated_executor(handler);
  if constexpr (std::is_void_v<Result>) {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    postCompletion(executor, [handler = std::move(handler), failure, keep = std::move(keep)]() mutable {
      std::move(handler)(failure);
    });
  } else {
    Result result{};
    try {
      result = work();
    } catch (...) {
      failure = std::current_exception();
    }
    postCompletion(executor,
                   [handler = std::move(handler), failure, result = std::move(result), keep = std::move(keep)]() mutable {
                     std::move(handler)(failure, std::move(result));
                   });
  }
}

}  // namespace detail

// On one of the pool's threads.
template <class F>
auto offload(boost::asio::thread_pool& pool, F work) {
  namespace asio = boost::asio;
  using Signature = typename detail::Completion<std::invoke_result_t<F&>>::Signature;
  return asio::async_initiate<const asio::use_awaitable_t<>, Signature>(
      [&pool](auto handler, F work) {
        asio::post(pool, [handler = std::move(handler), work = std::move(work)]() mutable {
          detail::runAndComplete(std::move(handler), work);
        });
      },
      asio::use_awaitable, std::move(work));
}

// On a thread of its own, for work that may block in system calls for long (a folder on a
// network share that has gone away): nothing else waits behind it.
template <class F>
auto onNewThread(F work) {
  namespace asio = boost::asio;
  using Signature = typename detail::Completion<std::invoke_result_t<F&>>::Signature;
  return asio::async_initiate<const asio::use_awaitable_t<>, Signature>(
      [](auto handler, F work) {
        // The caller's event loop keeps running until the result is back, so the thread never
        // posts to a finished loop.
        auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
        std::thread([handler = std::move(handler), work = std::move(work), guard = std::move(guard)]() mutable {
          detail::runAndComplete(std::move(handler), work, std::move(guard));
        }).detach();
      },
      asio::use_awaitable, std::move(work));
}

}  // namespace tolka::core
