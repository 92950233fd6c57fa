#pragma once
// Runs blocking work (hashing a large file, deleting a folder tree) on a worker pool and resumes
// the caller on its own executor, so other phones' requests go on meanwhile. A failure of the
// work is rethrown in the caller.
//
// GCC 12 destroys lambda temporaries inside a co_await expression twice, so callers build the
// awaitable in a named variable first: `auto hashing = offload(pool, work); co_await std::move(hashing);`
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <type_traits>

namespace tolka::core {

template <class F>
auto offload(boost::asio::thread_pool& pool, F work) {
  namespace asio = boost::asio;
  using Result = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<Result>) {
    return asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr)>(
        [&pool](auto handler, F work) {
          asio::post(pool, [handler = std::move(handler), work = std::move(work)]() mutable {
            std::exception_ptr failure;
            try {
              work();
            } catch (...) {
              failure = std::current_exception();
            }
            const auto executor = asio::get_associated_executor(handler);
            asio::post(executor, [handler = std::move(handler), failure]() mutable { std::move(handler)(failure); });
          });
        },
        asio::use_awaitable, std::move(work));
  } else {
    return asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, Result)>(
        [&pool](auto handler, F work) {
          asio::post(pool, [handler = std::move(handler), work = std::move(work)]() mutable {
            std::exception_ptr failure;
            Result result{};
            try {
              result = work();
            } catch (...) {
              failure = std::current_exception();
            }
            const auto executor = asio::get_associated_executor(handler);
            asio::post(executor, [handler = std::move(handler), failure, result = std::move(result)]() mutable {
              std::move(handler)(failure, std::move(result));
            });
          });
        },
        asio::use_awaitable, std::move(work));
  }
}

}  // namespace tolka::core
