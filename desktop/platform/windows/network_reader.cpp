// Reads the connected networks from the Network List Manager, then the firewall.
#include "desktop/network_check.h"
#include "desktop/platform/windows/firewall_registry.h"
#include "desktop/platform/windows/wide_text.h"

#include <windows.h>
#include <netlistmgr.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace tolka::desktop {

namespace {

// A failed COM result, with its code for the log.
struct ComFailure : std::runtime_error {
  explicit ComFailure(HRESULT result) : std::runtime_error(hresultText(result)) {}
  static std::string hresultText(HRESULT result) {
    // The prefix takes 12 characters, the code 8 and the terminator 1, so 21 of the 32 are used.
    char text[32];
    std::snprintf(text, sizeof text, "COM error 0x%08lX", static_cast<unsigned long>(result));
    return text;
  }
};

void check(HRESULT result) {
  // Success codes other than S_OK pass, which the enumeration below needs for its S_FALSE.
  if (FAILED(result)) throw ComFailure(result);
}

// Gives back the one reference a ComPtr owns, also when a later check throws.
struct Release {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, Release>;

std::vector<ConnectedNetwork> connectedNetworks() {
  INetworkListManager* rawManager = nullptr;
  check(::CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                           reinterpret_cast<void**>(&rawManager)));
  const ComPtr<INetworkListManager> manager(rawManager);
  IEnumNetworks* rawEnumerator = nullptr;
  check(manager->GetNetworks(NLM_ENUM_NETWORK_CONNECTED, &rawEnumerator));
  std::vector<ConnectedNetwork> networks;
  if (!rawEnumerator) return networks;
  const ComPtr<IEnumNetworks> enumerator(rawEnumerator);
  for (;;) {
    INetwork* rawNetwork = nullptr;
    ULONG fetched = 0;
    // At the end Next returns S_FALSE with nothing fetched. That is no failure, so the count ends
    // the loop.
    check(enumerator->Next(1, &rawNetwork, &fetched));
    if (fetched == 0 || !rawNetwork) break;
    const ComPtr<INetwork> network(rawNetwork);
    BSTR name = nullptr;
    check(network->GetName(&name));
    // A BSTR carries its own length, and SysStringLen gives 0 for a null one. The category stays 0
    // until it is read below.
    ConnectedNetwork entry{utf8(std::wstring_view(name, ::SysStringLen(name))), 0};
    ::SysFreeString(name);
    NLM_NETWORK_CATEGORY category{};
    check(network->GetCategory(&category));
    // Windows numbers the categories 0 for public, 1 for private and 2 for domain.
    entry.category = static_cast<int>(category);
    networks.push_back(std::move(entry));
  }
  return networks;
}

}  // namespace

// A failed COM result fails the whole reading: the check keeps the problems it found before and
// logs the cause.
NetworkReading readNetworks() {
  // Outlives the COM pointers, which connectedNetworks releases before it returns or throws.
  // S_FALSE, for a thread already initialised, also needs its CoUninitialize; a failed call must
  // not have one.
  struct Apartment {
    const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~Apartment() {
      if (SUCCEEDED(initialised)) ::CoUninitialize();
    }
  } apartment;
  NetworkReading reading;
  // Read first, so a COM failure leaves before the registry is touched.
  reading.networks = connectedNetworks();
  reading.ruleTexts = firewallRules();
  reading.firewallOff = firewallOff();
  return reading;
}

}  // namespace tolka::desktop
