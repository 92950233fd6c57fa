#include "core/system.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <iphlpapi.h>

#include <cstdlib>
#include <memory>
#include <system_error>

#include "core/files.h"

namespace tolka::core {

namespace {

std::string utf8OfWide(const wchar_t* text) { return utf8Of(std::filesystem::path(text)); }

}  // namespace

// The wide form: the narrow one would give the ANSI code page, not UTF-8.
std::optional<std::string> environment(const char* name) {
  const std::wstring wideName = pathFromUtf8(name).native();
  const wchar_t* value = ::_wgetenv(wideName.c_str());
  if (!value) return std::nullopt;
  return utf8OfWide(value);
}

// No journal on Windows.
bool standardErrorIsJournal() { return false; }

std::string hostName() {
  wchar_t buffer[256];
  DWORD size = std::size(buffer);
  if (!::GetComputerNameExW(ComputerNameDnsHostname, buffer, &size)) return {};
  return utf8OfWide(buffer);
}

std::vector<NetworkInterface> networkInterfaces() {
  constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::unique_ptr<unsigned char[]> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // The list may grow between the call that tells its size and the next one.
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer = std::make_unique<unsigned char[]>(size);
    result = ::GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  if (result == ERROR_NO_DATA) return {};
  if (result != NO_ERROR) {
    throw std::system_error(static_cast<int>(result), std::system_category(), "Could not list the network interfaces");
  }
  std::vector<NetworkInterface> interfaces;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter; adapter = adapter->Next) {
    // A disconnected adapter keeps its addresses; a phone cannot reach them.
    if (adapter->OperStatus != IfOperStatusUp) continue;
    NetworkInterface entry{utf8OfWide(adapter->FriendlyName), {}};
    for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const auto* address = reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr);
      char text[INET_ADDRSTRLEN] = {};
      if (address->sin_family == AF_INET && ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
        entry.ipv4.emplace_back(text);
      }
    }
    if (!entry.ipv4.empty()) interfaces.push_back(std::move(entry));
  }
  return interfaces;
}

std::int64_t processId() { return ::GetCurrentProcessId(); }

void killAbruptly() {
  // The exit code a killed process has on Linux (128 + SIGKILL), so the tests read both alike.
  ::TerminateProcess(::GetCurrentProcess(), 137);
  std::abort();
}

}  // namespace tolka::core
