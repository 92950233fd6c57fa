// The firewall from the registry, where Windows keeps its profiles and rules.
#include "desktop/platform/windows/firewall_registry.h"

#include "desktop/platform/windows/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace tolka::desktop {

namespace {

constexpr wchar_t firewallPolicy[] = L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\";

}  // namespace

// A key that cannot be opened gives an empty list, which looks the same as having no rules.
std::vector<std::string> firewallRules() {
  std::vector<std::string> rules;
  HKEY key = nullptr;
  const std::wstring path = std::wstring(firewallPolicy) + L"FirewallRules";
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return rules;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    alignas(wchar_t) BYTE data[8192];
    // Both sizes are overwritten by each call and must be set again for every value. nameSize
    // counts characters, dataSize bytes.
    DWORD nameSize = 256;
    DWORD dataSize = sizeof(data);
    DWORD type = 0;
    const LSTATUS result = ::RegEnumValueW(key, index, name, &nameSize, nullptr, &type, data, &dataSize);
    if (result == ERROR_NO_MORE_ITEMS) break;
    // Values that do not fit the buffer, or are not text, are skipped.
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    // Registry text may be stored with or without a terminating null, so nulls are removed
    // afterwards. "ab" with its null is 6 bytes, read as 3 characters and cut to 2.
    std::wstring text(reinterpret_cast<const wchar_t*>(data), dataSize / 2);
    text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
    rules.push_back(utf8(text));
  }
  ::RegCloseKey(key);
  return rules;
}

std::set<std::string> firewallOff() {
  std::set<std::string> off;
  // Windows stores the private profile under the name StandardProfile.
  const std::pair<const char*, const wchar_t*> profiles[] = {
      {"Public", L"PublicProfile"}, {"Private", L"StandardProfile"}, {"Domain", L"DomainProfile"}};
  for (const auto& [profile, subkey] : profiles) {
    // A profile counts as off only when a 0 was really read; a missing value or one of another
    // type leaves it out of the set.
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

}  // namespace tolka::desktop
