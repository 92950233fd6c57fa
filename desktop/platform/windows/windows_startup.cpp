// The start-up entry as the value "Tolka" of the current user's Run key.
#include "desktop/startup.h"

#include "desktop/platform/windows/program_file.h"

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

std::filesystem::path programPath() { return runningProgramFile(); }

}  // namespace tolka::desktop
