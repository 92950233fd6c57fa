#pragma once
// The running program's file, for the application and the host alike.
#include <windows.h>

#include <filesystem>
#include <string>

namespace tolka::desktop {

// The full path of the running executable; empty when Windows does not tell.
inline std::filesystem::path runningProgramFile() {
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
