// The application library on Windows: data\app.dll gives the host its UI engine, which runs Qt
// inside the host's window and message loop.
#include "core/data_folder_lock.h"
#include "core/log.h"
#include "desktop/platform/windows/wide_text.h"
#include "desktop/product_names.h"
#include "desktop/ui/program.h"
#include "runner/windows/engine_api.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>

#include <shellscalingapi.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tolka;

namespace {

// Calls back once the screens have painted; while the host's window is hidden nothing is painted,
// so then once Qt has laid them out.
class FrameWatch : public QObject {
 public:
  void expect(QWidget& screens, void (*callback)(void*), void* context) {
    callback_ = callback;
    context_ = context;
    screens.installEventFilter(this);
    const QWindow* window = screens.windowHandle();
    if (!window || !window->isExposed()) QTimer::singleShot(0, this, [this] { fire(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // After the paint has been flushed to the window.
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { fire(); });
    return QObject::eventFilter(watched, event);
  }

 private:
  void fire() {
    if (const auto callback = std::exchange(callback_, nullptr)) callback(context_);
  }

  void (*callback_)(void*) = nullptr;
  void* context_ = nullptr;
};

}  // namespace

struct TolkaEngineView {
  // Taken apart in reverse: the program first, the application next, the lock last.
  // Held while the window runs: tolka-receiver.exe refuses the data folder meanwhile.
  std::optional<core::DataFolderLock> lock;
  std::unique_ptr<QApplication> application;
  FrameWatch frames;
  std::unique_ptr<ui::Program> program;
  bool adopted = false;

  HWND content() { return reinterpret_cast<HWND>(program->window().winId()); }

  // Once the host has made the screens its child, Qt is told about the parent too (so menus and
  // tooltips open at the right place), they are shown inside it, and the window manager may act.
  void adoptHost() {
    if (adopted) return;
    const HWND host = ::GetParent(content());
    if (!host) return;
    adopted = true;
    ui::TolkaDesktop& screens = program->window();
    screens.windowHandle()->setParent(QWindow::fromWinId(reinterpret_cast<WId>(host)));
    screens.show();
  }
};

namespace {

int qtArgumentCount = 1;
char qtProgramName[] = "tolka_desktop";
char* qtArguments[] = {qtProgramName, nullptr};

void consoleAttached() {
  // The C++ streams follow the C ones, which the host has just pointed at the console.
  std::ios::sync_with_stdio(true);
  std::cout.clear();
  std::cerr.clear();
}

UINT monitorDpi(HMONITOR monitor) {
  UINT x = 96;
  UINT y = 96;
  if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) return 96;
  return x;
}

TolkaEngineView* createView(const TolkaEngineProject* project, int width, int height) {
  const bool hidden = ui::hiddenStart(project->argumentCount, project->arguments);
  desktop::Environment environment;
  auto view = std::make_unique<TolkaEngineView>();
  try {
    environment = ui::programEnvironment();
    // A second window never comes this far (the host's mutex hands over to the first); the
    // receiver may hold the folder, though.
    view->lock.emplace(environment.dataFolder, desktop::lockedAs, desktop::stoppedBy);
  } catch (const std::exception& e) {
    std::cerr << "tolka_desktop: " << e.what() << "\n";
    return nullptr;
  }
  if (!view->lock->taken()) {
    const std::string refusal = core::alreadyRunningText(view->lock->holder(), environment.dataFolder);
    std::cerr << "tolka_desktop: " << refusal << "\n";
    // Started from the Start menu, nobody reads standard error; at sign-in nobody asked.
    if (!hidden) ::MessageBoxW(nullptr, desktop::wide(refusal).c_str(), L"Tolka", MB_OK | MB_ICONINFORMATION);
    return nullptr;
  }
  // Qt's plug-ins (the Windows platform among them) live beside the library, in data\plugins.
  const QString library = QString::fromWCharArray(project->appLibraryPath);
  QCoreApplication::setLibraryPaths({QFileInfo(library).absoluteDir().filePath(QStringLiteral("plugins"))});
  view->application = std::make_unique<QApplication>(qtArgumentCount, qtArguments);
  ui::setUpApplication(QString::fromWCharArray(project->assetsPath));
  view->program = std::make_unique<ui::Program>(hidden);
  ui::TolkaDesktop& screens = view->program->window();
  // The host's window has the frame and title; the screens fill its client area.
  screens.setWindowFlag(Qt::FramelessWindowHint);
  screens.resize(width, height);
  screens.winId();
  if (!view->program->start(std::move(environment))) return nullptr;
  return view.release();
}

void destroyView(TolkaEngineView* view) {
  delete view;
  core::flushLogs();
}

HWND viewWindow(TolkaEngineView* view) { return view->content(); }

// The title bar's close button hides the window to the tray, unless the program is ending; the
// window is never made smaller than the screens' minimum.
int handleTopLevelMessage(TolkaEngineView* view, HWND window, UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
  view->adoptHost();
  if (message == WM_CLOSE) {
    if (view->program->window().closeRequested()) return 0;
    *result = 0;
    return 1;
  }
  if (message == WM_GETMINMAXINFO) {
    const QSize minimum = view->program->window().minimumSize();
    const UINT dpi = ::GetDpiForWindow(window);
    RECT frame{0, 0, MulDiv(minimum.width(), static_cast<int>(dpi), 96), MulDiv(minimum.height(), static_cast<int>(dpi), 96)};
    ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
    auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
    limits->ptMinTrackSize = POINT{frame.right - frame.left, frame.bottom - frame.top};
    *result = 0;
    return 1;
  }
  return 0;
}

// After the host's own step (showing its window), the window manager applies what the program
// asked of the window meanwhile.
struct FrameCallback {
  TolkaEngineView* view;
  void (*callback)(void*);
  void* context;
};

void onNextFrame(TolkaEngineView* view, void (*callback)(void*), void* context) {
  view->adoptHost();
  auto* pending = new FrameCallback{view, callback, context};
  view->frames.expect(view->program->window(), [](void* data) {
    const std::unique_ptr<FrameCallback> frame(static_cast<FrameCallback*>(data));
    frame->callback(frame->context);
    frame->view->program->window().frame().ready();
  }, pending);
}

void forceRedraw(TolkaEngineView* view) {
  view->adoptHost();
  view->program->window().update();
}

void reloadSystemFonts(TolkaEngineView* view) {
  // Qt reads the system's fonts again when the application font is set anew.
  QApplication::setFont(QApplication::font());
  view->program->window().update();
}

constexpr TolkaEngineApi engineApi{
    TOLKA_ENGINE_API_VERSION, consoleAttached, monitorDpi, createView, destroyView, viewWindow,
    handleTopLevelMessage, onNextFrame, forceRedraw, reloadSystemFonts,
};

}  // namespace

extern "C" __declspec(dllexport) const TolkaEngineApi* tolkaEngineApi() { return &engineApi; }
