#pragma once
// What the host asks of the UI engine that draws the application's screens. The engine lives in
// the application library (data\app.dll), which exports one C function, tolkaEngineApi, giving
// this table. Plain C types only, so the host and the library may come from different compilers.
#include <windows.h>

#include <stdint.h>

extern "C" {

#define TOLKA_ENGINE_API_VERSION 1u

// What the engine is started with.
struct TolkaEngineProject {
  const wchar_t* assetsPath;      // full path of the asset folder
  const wchar_t* appLibraryPath;  // full path of the application library
  int argumentCount;
  const char* const* arguments;  // the command-line arguments after the program name, UTF-8
};

// The engine's view controller: its view and the engine behind it.
typedef struct TolkaEngineView TolkaEngineView;

struct TolkaEngineApi {
  uint32_t version;  // TOLKA_ENGINE_API_VERSION
  // Resynchronises the engine's output streams after the host attached a console.
  void (*consoleAttached)(void);
  // The DPI of a monitor; 96 when it cannot tell.
  UINT (*monitorDpi)(HMONITOR monitor);
  // Starts an engine for the project and its view of width x height pixels; the engine then
  // loads the application library and runs its entry point with the arguments. Null when either
  // the engine or the view could not be made.
  TolkaEngineView* (*createView)(const struct TolkaEngineProject* project, int width, int height);
  // Shuts the view, the engine and the application down.
  void (*destroyView)(TolkaEngineView* view);
  // The view's native window, a top-level window until the host makes it its child.
  HWND (*viewWindow)(TolkaEngineView* view);
  // Offers a message of the host's top-level window. Nonzero when the engine handled it, and
  // then *result holds the message's result.
  int (*handleTopLevelMessage)(TolkaEngineView* view, HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                               LRESULT* result);
  // Calls callback(context) once, after the next frame has been drawn.
  void (*onNextFrame)(TolkaEngineView* view, void (*callback)(void* context), void* context);
  void (*forceRedraw)(TolkaEngineView* view);
  void (*reloadSystemFonts)(TolkaEngineView* view);
};

typedef const struct TolkaEngineApi* (*TolkaEngineApiFunction)(void);

}  // extern "C"
