#pragma once
// One program per Windows session: a second start brings the first one's window forward.
#include <windows.h>

namespace tolka::runner {

// The window class every instance registers, by which a second start finds the first.
inline constexpr wchar_t windowClassName[] = L"TOLKA_DESKTOP_WINDOW";
inline constexpr wchar_t windowTitle[] = L"Tolka";

class SingleInstance {
 public:
  // Takes the session's mutex; when another instance holds it, shows that instance's window.
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Another instance runs: this one should exit with 0.
  bool handedOver() const { return handedOver_; }

 private:
  HANDLE mutex_ = nullptr;
  bool handedOver_ = false;
};

// How a second start shows the first window: restored when minimized, shown when visible, and
// maximized when it was hidden in the tray.
int showCommandForRunningWindow(bool visible, bool minimized);

}  // namespace tolka::runner
