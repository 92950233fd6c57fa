// Reads the connected networks from the Network List Manager and the firewall from the registry.
#include "desktop/network_check.h"
#include "desktop/platform/windows/wide_text.h"

#include <windows.h>
#include <netlistmgr.h>
#include <objbase.h>

#include <algorithm>
#include <memory>
#include <string>

namespace tolka::desktop {

namespace {

constexpr wchar_t firewallPolicy[] = L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\";

// A failed COM result ends the reading.
struct ComFailure {};

void check(HRESULT result) {
  if (FAILED(result)) throw ComFailure{};
}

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
    check(enumerator->Next(1, &rawNetwork, &fetched));
    if (fetched == 0 || !rawNetwork) break;
    const ComPtr<INetwork> network(rawNetwork);
    BSTR name = nullptr;
    check(network->GetName(&name));
    ConnectedNetwork entry{utf8(std::wstring_view(name, ::SysStringLen(name))), 0};
    ::SysFreeString(name);
    NLM_NETWORK_CATEGORY category{};
    check(network->GetCategory(&category));
    entry.category = static_cast<int>(category);
    networks.push_back(std::move(entry));
  }
  return networks;
}

std::vector<std::string> firewallRules() {
  std::vector<std::string> rules;
  HKEY key = nullptr;
  const std::wstring path = std::wstring(firewallPolicy) + L"FirewallRules";
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return rules;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    BYTE data[8192];
    DWORD nameSize = 256;
    DWORD dataSize = sizeof(data);
    DWORD type = 0;
    const LSTATUS result = ::RegEnumValueW(key, index, name, &nameSize, nullptr, &type, data, &dataSize);
    if (result == ERROR_NO_MORE_ITEMS) break;
    // Values that do not fit the buffer, or are not text, are skipped.
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    std::wstring text(reinterpret_cast<const wchar_t*>(data), dataSize / 2);
    text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
    rules.push_back(utf8(text));
  }
  ::RegCloseKey(key);
  return rules;
}

std::set<std::string> firewallOff() {
  std::set<std::string> off;
  const std::pair<const char*, const wchar_t*> profiles[] = {
      {"Public", L"PublicProfile"}, {"Private", L"StandardProfile"}, {"Domain", L"DomainProfile"}};
  for (const auto& [profile, subkey] : profiles) {
    DWORD value = 1;
    DWORD size = sizeof(value);
    const std::wstring path = std::wstring(firewallPolicy) + subkey;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), L"EnableFirewall", RRF_RT_REG_DWORD, nullptr, &value,
                       &size) == ERROR_SUCCESS &&
        value == 0) {
      off.insert(profile);
    }
  }
  return off;
}

}  // namespace

NetworkReading readNetworks() {
  const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  NetworkReading reading;
  try {
    reading.networks = connectedNetworks();
    reading.ruleTexts = firewallRules();
    reading.firewallOff = firewallOff();
  } catch (const ComFailure&) {
    reading = {};
  }
  if (SUCCEEDED(initialised)) ::CoUninitialize();
  return reading;
}

}  // namespace tolka::desktop
