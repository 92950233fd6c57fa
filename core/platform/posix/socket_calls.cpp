/*
 * Sends and receives on a socket with plain system calls, whose error the caller reads through
 * lastSocketError before another call can change errno.
 */
#include "core/http/socket_calls.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>

namespace tolka::core::http {

std::ptrdiff_t sendGathered(NativeSocket socket, std::span<const char> first, std::span<const char> second,
                            bool more) {
  // iovec has no const pointer, but sendmsg only reads the parts. It may take fewer bytes than
  // both hold; the result counts across them.
  std::array<iovec, 2> parts{iovec{const_cast<char*>(first.data()), first.size()},
                             iovec{const_cast<char*>(second.data()), second.size()}};
  msghdr message{};
  message.msg_iov = parts.data();
  message.msg_iovlen = parts.size();
  // MSG_MORE lets the kernel send full segments of several records.
  return ::sendmsg(socket, &message, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
}

std::ptrdiff_t receiveSome(NativeSocket socket, char* data, std::size_t size) { return ::recv(socket, data, size, 0); }

int lastSocketError() { return errno; }

void clearSocketError() { errno = 0; }

bool mustWait(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace tolka::core::http
