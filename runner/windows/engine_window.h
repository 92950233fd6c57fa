#pragma once
// The program's one window: hosts the engine's view, which shows the application.
#include "runner/windows/engine_library.h"
#include "runner/windows/win32_window.h"

namespace tolka::runner {

class EngineWindow : public Win32Window {
 public:
  // hidden: the first frame is drawn but the window is not shown (the application lives in the tray).
  EngineWindow(const EngineLibrary& engine, EngineProject project, bool hidden);
  ~EngineWindow() override;

 protected:
  LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool afterCreate() override;
  void beforeDestroy() override;

 private:
  static void showAfterFirstFrame(void* self);
  void destroyView();

  const TolkaEngineApi& engine_;
  EngineProject project_;
  bool hidden_;
  TolkaEngineView* view_ = nullptr;
};

}  // namespace tolka::runner
