// The start-up entry as the value "Tolka" of the current user's Run key.
#include "desktop/startup.h"

#include <windows.h>

#include <string>

namespace tolka::desktop {

namespace {

constexpr wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class WindowsStartup : public StartupEntry {
 public:
  void set(bool enabled) override {
    // Result codes are ignored: a missing value or a key the user may not write passes silently.
    if (enabled) {
      const std::wstring command = L"\"" + programPath().wstring() + L"\" --hidden";
      ::RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"Tolka", REG_SZ, command.c_str(),
                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"Tolka");
    }
  }
};

}  // namespace

std::unique_ptr<StartupEntry> systemStartupEntry() { return std::make_unique<WindowsStartup>(); }

std::filesystem::path programPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tolka::desktop
