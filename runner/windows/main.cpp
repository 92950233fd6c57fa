// tolka_desktop: one instance per session, the main window, and the UI engine inside it.
#include "desktop/platform/windows/program_file.h"
#include "runner/windows/command_line.h"
#include "runner/windows/console.h"
#include "runner/windows/engine_library.h"
#include "runner/windows/engine_window.h"
#include "runner/windows/single_instance.h"

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <optional>

namespace {

using namespace tolka::runner;

// With TOLKA_HOME set any number of instances may run, each with its own data folder.
bool dataFolderFromEnvironment() {
  // Without a buffer the call returns the size needed, terminator included, so a variable set to
  // an empty string still counts as set.
  return ::GetEnvironmentVariableW(L"TOLKA_HOME", nullptr, 0) != 0 ||
         ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const bool consoleOpened = attachConsole();

  // Lives at function scope so that the mutex stays open through the message loop.
  std::optional<SingleInstance> instance;
  if (!dataFolderFromEnvironment()) {
    instance.emplace();
    if (instance->handedOver()) return 0;
  }

  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EngineProject project = dataFolderProject(tolka::desktop::runningProgramFile().parent_path());
  project.arguments = entryArguments(::GetCommandLineW());
  // Declared before window, so it is destroyed after it: the window's destructor still calls into
  // this library.
  const std::unique_ptr<EngineLibrary> engine = EngineLibrary::load(project.appLibraryPath);
  if (!engine) return 1;
  if (consoleOpened) engine->api().consoleAttached();

  EngineWindow window(*engine, std::move(project), startsHidden(::GetCommandLineW()));
  if (!window.create(windowTitle, {10, 10, 1280, 720})) return 1;
  window.setQuitOnClose(true);

  MSG message;
  // Zero means WM_QUIT and -1 means an error; both end the loop.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  // S_FALSE also counts as success and needs its matching call, while a failed initialisation must
  // not be undone.
  if (SUCCEEDED(com)) ::CoUninitialize();
  return 0;
}
