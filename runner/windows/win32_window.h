#pragma once
// The native side of a top-level window: class registration, DPI-scaled creation, the title-bar
// theme and the messages every window of ours handles alike.
#include "runner/windows/window_geometry.h"

#include <windows.h>

#include <functional>
#include <string>

namespace tolka::runner {

class Win32Window {
 public:
  // The DPI of the monitor nearest to a point, asked of whoever draws the window's content.
  using MonitorDpi = std::function<UINT(HMONITOR)>;

  explicit Win32Window(MonitorDpi monitorDpi);
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window, not yet visible, with origin and size given at 96 DPI. False on failure.
  bool create(const std::wstring& title, WindowGeometry at96);

  HWND handle() const { return window_; }
  void setQuitOnClose(bool quit) { quitOnClose_ = quit; }

 protected:
  virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Called once the native window exists; creation fails with it.
  virtual bool afterCreate() { return true; }
  // Called while the window is being destroyed.
  virtual void beforeDestroy() {}

  // The window that shows the content, kept filling the client area.
  void setContent(HWND content);
  HWND content() const { return content_; }

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void destroy();
  void applyTitleBarTheme();
  void fitContent();

  MonitorDpi monitorDpi_;
  HWND window_ = nullptr;
  HWND content_ = nullptr;
  bool quitOnClose_ = false;
};

}  // namespace tolka::runner
