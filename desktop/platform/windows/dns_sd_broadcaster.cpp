// The advertisement through Windows' own DNS-SD registration. Its completion callbacks arrive on a
// system thread and are handed to the engine.
#include "desktop/advertiser.h"

#include "core/async/signal.h"
#include "desktop/platform/windows/wide_text.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <windns.h>

#include <boost/asio/post.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Older MinGW headers lack it.
#ifndef DNS_REQUEST_PENDING
#define DNS_REQUEST_PENDING 9506L
#endif

namespace tolka::desktop {

namespace asio = boost::asio;

namespace {

// DNS-SD registration came with Windows 10 1903. Looked up at run time, so that the program
// still starts on older systems and reports advertising as unavailable there.
struct DnsSdFunctions {
  // decltype does not evaluate its operand, so these members take their types from the header
  // without making the program link against the functions.
  decltype(&::DnsServiceConstructInstance) constructInstance;
  decltype(&::DnsServiceFreeInstance) freeInstance;
  decltype(&::DnsServiceRegister) registerService;
  decltype(&::DnsServiceDeRegister) deregisterService;
};

// A missing function comes back as null, which dnsSd() tests. The step through void (*)() avoids
// the compiler warning about casting between unrelated function types.
template <class Function>
Function lookUp(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

// None on systems without DNS-SD registration. dnsapi stays loaded for the life of the process.
const DnsSdFunctions* dnsSd() {
  // The initialiser of a static runs once, even when several threads arrive together. A failed
  // lookup is therefore remembered as well and not tried again.
  static const std::optional<DnsSdFunctions> functions = []() -> std::optional<DnsSdFunctions> {
    const HMODULE dnsapi = ::LoadLibraryW(L"dnsapi.dll");
    if (!dnsapi) return std::nullopt;
    const DnsSdFunctions found{
        lookUp<decltype(DnsSdFunctions::constructInstance)>(dnsapi, "DnsServiceConstructInstance"),
        lookUp<decltype(DnsSdFunctions::freeInstance)>(dnsapi, "DnsServiceFreeInstance"),
        lookUp<decltype(DnsSdFunctions::registerService)>(dnsapi, "DnsServiceRegister"),
        lookUp<decltype(DnsSdFunctions::deregisterService)>(dnsapi, "DnsServiceDeRegister")};
    // All four or nothing: callers test only the returned pointer and then call any member without
    // a further check.
    if (!found.constructInstance || !found.freeInstance || !found.registerService || !found.deregisterService) {
      return std::nullopt;
    }
    return found;
  }();
  return functions ? &*functions : nullptr;
}

// The interface that carries 127.0.0.1. Never all interfaces: the service is not reachable there.
DWORD loopbackInterface() {
  // GetBestInterface expects the address in network byte order, hence htonl.
  DWORD index = 0;
  if (::GetBestInterface(::htonl(INADDR_LOOPBACK), &index) != NO_ERROR) {
    throw AdvertiseError("The loopback interface was not found");
  }
  return index;
}

std::wstring hostName() {
  // The first call only reports the size needed, counting the terminating null; the second sets
  // size to the length without it. For the name "desk" that is 5, then 4, so the resize drops the
  // null before ".local" is appended.
  DWORD size = 0;
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  std::wstring name(size, L'\0');
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) return L"localhost.local";
  name.resize(size);
  return name + L".local";
}

std::string errorText(DWORD status) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through this parameter, hence the cast of a pointer to the pointer. The buffer must go back
  // through LocalFree. When the system has no text for a code such as 9506, the result is "DNS-SD
  // error 9506".
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, status, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : L"DNS-SD error " + std::to_wstring(status);
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return utf8(text);
}

// Lives until the system's last callback has been handed back to the engine.
struct Registration {
  explicit Registration(asio::any_io_executor executor) : executor(executor), done(executor) {}

  asio::any_io_executor executor;
  core::Signal done;
  DWORD status = ERROR_SUCCESS;
};

// Runs on a system thread, so it leaves the registration's fields alone and posts the change to
// the executor. There the status is stored before the signal is set, so that call() finds it in
// place when it resumes.
void WINAPI onCompleted(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance) {
  if (instance) dnsSd()->freeInstance(instance);
  // The context holds its own reference, released here.
  std::shared_ptr<Registration>* holder = static_cast<std::shared_ptr<Registration>*>(context);
  std::shared_ptr<Registration> registration = std::move(*holder);
  delete holder;
  asio::post(registration->executor, [registration, status] {
    registration->status = status;
    registration->done.set();
  });
}

// prepare() must succeed before start() or stop(), since both pass instance_ to the system and use
// dnsSd() without testing it. The destructor only frees the instance; withdrawing the announcement
// is left to stop().
class DnsSdAdvertisement : public Advertisement {
 public:
  DnsSdAdvertisement(asio::any_io_executor executor, ServiceDescription service)
      : executor_(std::move(executor)), service_(std::move(service)) {}

  ~DnsSdAdvertisement() override {
    if (instance_) dnsSd()->freeInstance(instance_);
  }

  asio::awaitable<void> prepare() override {
    if (!dnsSd()) throw AdvertiseError("This version of Windows cannot announce services on the network");
    // The full instance name: the name "Desk" with the type "_demo._tcp" becomes
    // "Desk._demo._tcp.local".
    instanceName_ = wide(service_.name + "." + service_.type + ".local");
    host_ = hostName();
    for (const auto& attribute : service_.txt) {
      keys_.push_back(wide(attribute.first));
      values_.push_back(wide(attribute.second));
    }
    // These pointers lead into the strings of keys_ and values_, so they are collected only once
    // both vectors are complete. Growing a vector can move its strings, and a short string carries
    // its characters with it.
    std::vector<PCWSTR> keys, values;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      keys.push_back(keys_[i].c_str());
      values.push_back(values_[i].c_str());
    }
    // The null arguments leave out explicit IPv4 and IPv6 addresses; the two zeros are priority
    // and weight.
    instance_ = dnsSd()->constructInstance(instanceName_.c_str(), host_.c_str(), nullptr, nullptr, service_.port, 0,
                                              0, static_cast<DWORD>(keys.size()), keys.data(), values.data());
    if (!instance_) throw AdvertiseError("The service description was refused");
    co_return;
  }

  // A refusal at once and a failure reported later by the callback both arrive here as the status,
  // and both become an AdvertiseError.
  asio::awaitable<void> start() override {
    const DWORD status = co_await call(dnsSd()->registerService);
    if (status != ERROR_SUCCESS) throw AdvertiseError(errorText(status));
  }

  // The status is dropped, so a refused deregistration is not reported. A failed loopback lookup
  // inside call() still throws.
  asio::awaitable<void> stop() override { co_await call(dnsSd()->deregisterService); }

 private:
  using Operation = DWORD(WINAPI*)(PDNS_SERVICE_REGISTER_REQUEST, PDNS_SERVICE_CANCEL);

  // Registering and deregistering share one signature and one completion scheme, so both run
  // through here. The request is a local of the coroutine and therefore stays in its frame while
  // the coroutine waits for the callback.
  asio::awaitable<DWORD> call(Operation operation) {
    auto registration = std::make_shared<Registration>(executor_);
    DNS_SERVICE_REGISTER_REQUEST request{};
    request.Version = DNS_QUERY_REQUEST_VERSION1;
    // Index 0 stands for all interfaces. The lookup can throw, so it comes before the allocation
    // for pQueryContext, which would otherwise leak.
    request.InterfaceIndex = service_.loopbackOnly ? loopbackInterface() : 0;
    request.pServiceInstance = instance_;
    request.pRegisterCompletionCallback = &onCompleted;
    // The callback receives its own heap-allocated reference, which keeps the Registration alive
    // even if this coroutine is destroyed while waiting.
    request.pQueryContext = new std::shared_ptr<Registration>(registration);
    request.unicastEnabled = FALSE;
    const DWORD started = operation(&request, nullptr);
    // Any result but pending means that no callback will follow, so the reference meant for it is
    // deleted here.
    if (started != DNS_REQUEST_PENDING) {
      delete static_cast<std::shared_ptr<Registration>*>(request.pQueryContext);
      co_return started;
    }
    co_await registration->done.wait();
    co_return registration->status;
  }

  asio::any_io_executor executor_;
  ServiceDescription service_;
  std::wstring instanceName_, host_;
  std::vector<std::wstring> keys_, values_;
  PDNS_SERVICE_INSTANCE instance_ = nullptr;
};

class DnsSdBroadcaster : public Broadcaster {
 public:
  std::unique_ptr<Advertisement> create(asio::any_io_executor executor, ServiceDescription service) override {
    return std::make_unique<DnsSdAdvertisement>(std::move(executor), std::move(service));
  }
};

}  // namespace

std::unique_ptr<Broadcaster> systemBroadcaster() { return std::make_unique<DnsSdBroadcaster>(); }

}  // namespace tolka::desktop
