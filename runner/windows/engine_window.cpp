/*
 * Runs the engine's view inside the native window. Once afterCreate has made the view, messages go
 * to the engine first and reach the base class only if it declines them. The view is torn down on
 * WM_DESTROY or in the destructor, whichever comes first.
 */
#include "runner/windows/engine_window.h"

#include <utility>

namespace tolka::runner {

// The base is built before engine_, so the callback captures the table itself; engine must outlive
// this window.
EngineWindow::EngineWindow(const EngineLibrary& engine, EngineProject project, bool hidden)
    : Win32Window([&api = engine.api()](HMONITOR monitor) { return api.monitorDpi(monitor); }),
      engine_(engine.api()),
      project_(std::move(project)),
      hidden_(hidden) {}

// Needed here because messages sent from the base destructor no longer reach this class's
// beforeDestroy.
EngineWindow::~EngineWindow() { destroyView(); }

bool EngineWindow::afterCreate() {
  RECT client;
  ::GetClientRect(handle(), &client);
  // The C struct points into these locals and project_.arguments, so they must stay alive across
  // createView.
  const std::wstring assets = project_.assetsPath.wstring();
  const std::wstring library = project_.appLibraryPath.wstring();
  std::vector<const char*> arguments;
  for (const std::string& argument : project_.arguments) arguments.push_back(argument.c_str());
  const TolkaEngineProject project{assets.c_str(), library.c_str(), static_cast<int>(arguments.size()),
                                   arguments.data()};
  view_ = engine_.createView(&project, client.right - client.left, client.bottom - client.top);
  if (!view_) return false;
  const HWND content = engine_.viewWindow(view_);
  if (!content) return false;
  setContent(content);
  engine_.onNextFrame(view_, &EngineWindow::showAfterFirstFrame, this);
  // A frame drawn before the callback was set would otherwise leave the window hidden.
  engine_.forceRedraw(view_);
  return true;
}

void EngineWindow::showAfterFirstFrame(void* self) {
  auto* window = static_cast<EngineWindow*>(self);
  if (!window->hidden_ && window->handle()) ::ShowWindow(window->handle(), SW_SHOWNORMAL);
}

LRESULT EngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (view_) {
    LRESULT result = 0;
    if (engine_.handleTopLevelMessage(view_, window, message, wparam, lparam, &result)) return result;
  }
  if (message == WM_FONTCHANGE && view_) engine_.reloadSystemFonts(view_);
  return Win32Window::handleMessage(window, message, wparam, lparam);
}

void EngineWindow::beforeDestroy() { destroyView(); }

void EngineWindow::destroyView() {
  // view_ is cleared before the call, so messages arriving during shutdown bypass the engine and a
  // second call does nothing.
  if (view_) engine_.destroyView(std::exchange(view_, nullptr));
}

}  // namespace tolka::runner
