#include "core/http/socket_calls.h"

#include <winsock2.h>

#include <algorithm>
#include <array>
#include <climits>

namespace tolka::core::http {

// Winsock raises no SIGPIPE, and has no MSG_MORE: more is only a hint, and Windows' own send
// buffering fills the segments.
std::ptrdiff_t sendGathered(NativeSocket socket, std::span<const char> first, std::span<const char> second, bool) {
  std::array<WSABUF, 2> parts{WSABUF{static_cast<ULONG>(first.size()), const_cast<char*>(first.data())},
                              WSABUF{static_cast<ULONG>(second.size()), const_cast<char*>(second.data())}};
  DWORD sent = 0;
  if (::WSASend(socket, parts.data(), static_cast<DWORD>(parts.size()), &sent, 0, nullptr, nullptr) != 0) return -1;
  return static_cast<std::ptrdiff_t>(sent);
}

std::ptrdiff_t receiveSome(NativeSocket socket, char* data, std::size_t size) {
  return ::recv(socket, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}

int lastSocketError() { return ::WSAGetLastError(); }

void clearSocketError() { ::WSASetLastError(0); }

bool mustWait(int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR; }

}  // namespace tolka::core::http
