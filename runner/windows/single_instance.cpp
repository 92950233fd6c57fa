#include "runner/windows/single_instance.h"

namespace tolka::runner {

namespace {

constexpr wchar_t mutexName[] = L"Local\\app.tolka.desktop";

void showRunningWindow() {
  const HWND window = ::FindWindowW(windowClassName, windowTitle);
  if (!window) return;
  ::ShowWindow(window, showCommandForRunningWindow(::IsWindowVisible(window), ::IsIconic(window)));
  ::SetForegroundWindow(window);
}

}  // namespace

int showCommandForRunningWindow(bool visible, bool minimized) {
  if (!visible) return SW_SHOWMAXIMIZED;
  return minimized ? SW_RESTORE : SW_SHOW;
}

// The handle stays open for the life of the process: it is what tells later starts we run.
SingleInstance::SingleInstance() : mutex_(::CreateMutexW(nullptr, FALSE, mutexName)) {
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    handedOver_ = true;
    showRunningWindow();
  }
}

SingleInstance::~SingleInstance() {
  if (mutex_) ::CloseHandle(mutex_);
}

}  // namespace tolka::runner
