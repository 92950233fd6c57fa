// The host program's window around the screens. Until the host holds them, what is asked of the
// window is kept and done when it is ready.
#include "desktop/ui/window_frame.h"

#include <windows.h>

#include <optional>
#include <utility>

namespace tolka::ui {

struct WindowFrame::Native {
  QWidget& screens;
  bool ready = false;
  std::optional<bool> preparedHidden;
  std::optional<bool> showMaximized;  // a show asked before the window was ready

  // The top-level window that holds the screens; none while they have no parent.
  HWND host() const {
    if (!ready) return nullptr;
    const HWND content = reinterpret_cast<HWND>(screens.winId());
    const HWND root = ::GetAncestor(content, GA_ROOT);
    return root == content ? nullptr : root;
  }
};

namespace {

// The size at 96 DPI scaled to the window's monitor.
int scaled(HWND window, int size) { return MulDiv(size, static_cast<int>(::GetDpiForWindow(window)), 96); }

void centreOnItsMonitor(HWND window, int width, int height) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& area = monitor.rcWork;
  ::SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

WindowFrame::WindowFrame(QWidget& screens) : native_(std::make_unique<Native>(Native{screens, false, std::nullopt, std::nullopt})) {}

WindowFrame::~WindowFrame() = default;

void WindowFrame::prepare(bool hidden) {
  // The screens keep the minimum size; the host's window is held to it as it is resized.
  native_->screens.setMinimumSize(900, 600);
  const HWND host = native_->host();
  if (!host) {
    native_->preparedHidden = hidden;
    return;
  }
  ::SetWindowTextW(host, L"Tolka");
  if (!hidden) centreOnItsMonitor(host, scaled(host, 1280), scaled(host, 820));
}

void WindowFrame::show(bool maximize) {
  const HWND host = native_->host();
  if (!host) {
    native_->showMaximized = maximize || native_->showMaximized.value_or(false);
    return;
  }
  ::ShowWindow(host, maximize ? SW_SHOWMAXIMIZED : ::IsIconic(host) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(host);
  ::SetFocus(reinterpret_cast<HWND>(native_->screens.winId()));
}

void WindowFrame::hide() {
  native_->showMaximized.reset();
  if (const HWND host = native_->host()) ::ShowWindow(host, SW_HIDE);
}

void WindowFrame::minimize() {
  if (const HWND host = native_->host()) ::ShowWindow(host, SW_MINIMIZE);
}

bool WindowFrame::isHidden() const {
  const HWND host = native_->host();
  return host ? !::IsWindowVisible(host) : !native_->showMaximized.has_value();
}

bool WindowFrame::hasFocus() const {
  const HWND host = native_->host();
  return host && ::GetForegroundWindow() == host;
}

// The host ends when its window is destroyed; the close goes through its message loop, outside
// whatever the screens are doing now.
void WindowFrame::close() {
  if (const HWND host = native_->host()) ::PostMessageW(host, WM_CLOSE, 0, 0);
}

void WindowFrame::ready() {
  if (native_->ready) return;
  native_->ready = true;
  if (const auto hidden = std::exchange(native_->preparedHidden, std::nullopt)) prepare(*hidden);
  if (const auto maximize = std::exchange(native_->showMaximized, std::nullopt)) show(*maximize);
}

}  // namespace tolka::ui
