/*
 * Wraps a native top-level window that hosts a child content window. create passes the object to
 * windowProcedure, which stores it in the window and routes later messages to the virtual
 * handleMessage. Closing by the user and calling destroy both end in WM_DESTROY, where the handles
 * are cleared. The class registration flag and object count are shared between instances without a
 * lock.
 */
#include "runner/windows/win32_window.h"

#include "runner/windows/single_instance.h"

#include <dwmapi.h>

namespace tolka::runner {

namespace {

// Immersive dark mode; older SDK headers do not name it.
constexpr DWORD darkModeAttribute = 20;
constexpr int iconResource = 101;

// Counts Win32Window objects, not native windows, so an object without a window still keeps the
// class registered.
int liveWindows = 0;
bool classRegistered = false;

void registerWindowClass(WNDPROC procedure) {
  if (classRegistered) return;
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(iconResource));
  windowClass.lpszClassName = windowClassName;
  // A failed registration leaves the flag false, so the next create tries again.
  classRegistered = ::RegisterClassW(&windowClass) != 0;
}

void unregisterWindowClass() {
  ::UnregisterClassW(windowClassName, ::GetModuleHandleW(nullptr));
  classRegistered = false;
}

// Scales the title bar and borders with the monitor on systems that have it (Windows 10 1607+).
void enableNonClientDpiScaling(HWND window) {
  const HMODULE user32 = ::LoadLibraryA("User32.dll");
  if (!user32) return;
  using Function = BOOL(WINAPI*)(HWND);
  // Looked up at run time, since a direct import would stop the program from starting where the
  // function is missing.
  const FARPROC found = ::GetProcAddress(user32, "EnableNonClientDpiScaling");
  if (found) reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found))(window);
  ::FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window(MonitorDpi monitorDpi) : monitorDpi_(std::move(monitorDpi)) { ++liveWindows; }

Win32Window::~Win32Window() {
  --liveWindows;
  destroy();
}

bool Win32Window::create(const std::wstring& title, WindowGeometry at96) {
  destroy();
  registerWindowClass(&Win32Window::windowProcedure);
  const HMONITOR monitor = ::MonitorFromPoint(POINT{at96.x, at96.y}, MONITOR_DEFAULTTONEAREST);
  const WindowGeometry scaled = scaledForDpi(at96, monitorDpi_(monitor));
  // WM_NCCREATE arrives inside this call and sets window_ from the last argument, so the lines
  // below can use it. Without WS_VISIBLE the window starts hidden.
  const HWND window = ::CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled.x, scaled.y,
                                        scaled.width, scaled.height, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                        this);
  if (!window) return false;
  applyTitleBarTheme();
  // On failure the native window remains until destroy or the destructor removes it.
  return afterCreate();
}

void Win32Window::destroy() {
  if (window_) ::DestroyWindow(window_);
  if (liveWindows == 0 && classRegistered) unregisterWindowClass();
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    enableNonClientDpiScaling(window);
    self->window_ = window;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  // Messages sent before WM_NCCREATE find no stored pointer and get default handling.
  if (auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return self->handleMessage(window, message, wparam, lparam);
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // Cleared first because DestroyWindow sends this message synchronously: the nested destroy
      // below then finds no window and does not destroy it twice.
      window_ = nullptr;
      content_ = nullptr;
      beforeDestroy();
      destroy();
      if (quitOnClose_) ::PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      // Windows supplies a rectangle already sized for the new DPI. Resizing to it brings WM_SIZE,
      // which refits the content.
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      fitContent();
      return 0;
    case WM_ACTIVATE:
      if (content_) ::SetFocus(content_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      applyTitleBarTheme();
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

void Win32Window::setContent(HWND content) {
  content_ = content;
  // The style must change from popup to child before SetParent, which does not alter it.
  const LONG_PTR style = ::GetWindowLongPtrW(content, GWL_STYLE);
  ::SetWindowLongPtrW(content, GWL_STYLE, (style & ~WS_POPUP) | WS_CHILD);
  ::SetParent(content, window_);
  fitContent();
  // A hidden window takes no focus here; WM_ACTIVATE passes it to the content later.
  if (::IsWindowVisible(window_)) ::SetFocus(content);
}

void Win32Window::fitContent() {
  // WM_SIZE can arrive before setContent has run.
  if (!content_ || !window_) return;
  RECT client;
  ::GetClientRect(window_, &client);
  ::MoveWindow(content_, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
}

// Dark title bar when the user chose dark mode for apps; left as it is when that cannot be read.
void Win32Window::applyTitleBarTheme() {
  DWORD lightTheme = 1;
  DWORD size = sizeof(lightTheme);
  if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size) != ERROR_SUCCESS) {
    return;
  }
  // A stored 0 gives TRUE and a dark bar; 1 gives FALSE and a light one.
  const BOOL dark = lightTheme == 0;
  ::DwmSetWindowAttribute(window_, darkModeAttribute, &dark, sizeof(dark));
}

}  // namespace tolka::runner
