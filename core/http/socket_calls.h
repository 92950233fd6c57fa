#pragma once
// The socket calls under the TLS stream, in each platform's own form: a gathering send that never
// raises SIGPIPE, a receive, and the reason of their last failure.
#include <boost/asio/detail/socket_types.hpp>

#include <cstddef>
#include <span>

namespace tolka::core::http {

// The raw descriptor (a SOCKET on Windows), not Asio's wrapper of it.
using NativeSocket = boost::asio::detail::socket_type;

// Sends first, then second, in one system call; more tells the system that more of the same write
// follows. The bytes sent, or -1.
std::ptrdiff_t sendGathered(NativeSocket socket, std::span<const char> first, std::span<const char> second,
                            bool more);
// Up to size bytes; 0 at the end of the stream, -1 on failure.
std::ptrdiff_t receiveSome(NativeSocket socket, char* data, std::size_t size);

// The failure of the last call on this thread (errno, or Winsock's code); 0 after clear.
int lastSocketError();
void clearSocketError();
// Whether that failure only means "not now": the socket is not ready.
bool mustWait(int error);

}  // namespace tolka::core::http
