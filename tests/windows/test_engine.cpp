// A UI engine for the host's tests: a plain window for a view, and a log of what the host asked,
// written to the file named by TOLKA_TEST_ENGINE_LOG. TOLKA_TEST_ENGINE_DPI sets the DPI it
// reports; TOLKA_TEST_ENGINE_FAIL=1 makes it refuse to create a view.
#include "runner/windows/engine_api.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Messages from WM_APP up are left to applications, so this one cannot collide with those of the
// system.
constexpr UINT frameMessage = WM_APP + 1;
constexpr wchar_t viewClass[] = L"TolkaTestEngineView";

// Opens, appends and closes for each line, so a test in another process can read what has been
// logged so far. Does nothing when the variable is not set.
void log(const std::string& line) {
  const char* file = std::getenv("TOLKA_TEST_ENGINE_LOG");
  if (!file) return;
  if (std::FILE* out = std::fopen(file, "ab")) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
}

// What the host holds as an opaque TolkaEngineView pointer. createView allocates it and
// destroyView deletes it.
struct View {
  HWND window = nullptr;
  void (*callback)(void*) = nullptr;
  void* context = nullptr;
};

// Draws a "frame" when asked to redraw, then calls back once.
LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == frameMessage) {
    auto* view = reinterpret_cast<View*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    log("frame");
    if (view && view->callback) {
      const auto callback = view->callback;
      // Cleared before the call, so that the callback can register itself for the following frame
      // without being wiped out afterwards.
      view->callback = nullptr;
      callback(view->context);
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void consoleAttached() { log("console"); }

// The same answer for whichever monitor is asked about, 96 unless the environment says otherwise.
UINT monitorDpi(HMONITOR) {
  const char* dpi = std::getenv("TOLKA_TEST_ENGINE_DPI");
  return dpi ? static_cast<UINT>(std::atoi(dpi)) : 96;
}

TolkaEngineView* createView(const TolkaEngineProject* project, int width, int height) {
  const char* fail = std::getenv("TOLKA_TEST_ENGINE_FAIL");
  // Comes before the first log line, so a refused view leaves no trace in the log.
  if (fail && std::string(fail) == "1") return nullptr;
  log("arguments " + std::to_string(project->argumentCount));
  // The brackets make empty arguments and spaces at the ends visible.
  for (int i = 0; i < project->argumentCount; ++i) log("[" + std::string(project->arguments[i]) + "]");
  log("view " + std::to_string(width) + "x" + std::to_string(height));
  // For a second view the registration fails because the class exists already, and the window is
  // made from the first one.
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = viewProcedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = viewClass;
  ::RegisterClassW(&windowClass);
  auto* view = new View;
  view->window = ::CreateWindowExW(0, viewClass, L"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
  ::SetWindowLongPtrW(view->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  return reinterpret_cast<TolkaEngineView*>(view);
}

// The window goes first, as it still holds a pointer to the view.
void destroyView(TolkaEngineView* handle) {
  auto* view = reinterpret_cast<View*>(handle);
  ::DestroyWindow(view->window);
  delete view;
  log("destroyed");
}

HWND viewWindow(TolkaEngineView* handle) { return reinterpret_cast<View*>(handle)->window; }

int handleTopLevelMessage(TolkaEngineView*, HWND, UINT, WPARAM, LPARAM, LRESULT*) { return 0; }

// Keeps one callback, the latest. It runs when a frame message arrives, which forceRedraw has to
// ask for.
void onNextFrame(TolkaEngineView* handle, void (*callback)(void*), void* context) {
  auto* view = reinterpret_cast<View*>(handle);
  view->callback = callback;
  view->context = context;
}

// Posted and not sent, so the frame is drawn later from the message loop and not inside this call.
void forceRedraw(TolkaEngineView* handle) { ::PostMessageW(reinterpret_cast<View*>(handle)->window, frameMessage, 0, 0); }

void reloadSystemFonts(TolkaEngineView*) { log("fonts"); }

// Filled by position, so the order must follow the fields of TolkaEngineApi.
constexpr TolkaEngineApi engine = {TOLKA_ENGINE_API_VERSION, consoleAttached, monitorDpi, createView, destroyView,
                                   viewWindow, handleTopLevelMessage, onNextFrame, forceRedraw, reloadSystemFonts};

}  // namespace

// extern "C" keeps the exported name unmangled, so it can be looked up as written. The table is
// static and is not freed.
extern "C" __declspec(dllexport) const TolkaEngineApi* tolkaEngineApi() { return &engine; }
