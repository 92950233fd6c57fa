/*
 * Puts the main window on the screen with the desktop's own frame, by plain QWidget calls on the
 * widget it is given. It keeps only a reference, so that widget must outlive it.
 */
#include "desktop/ui/window_frame.h"

#include <QScreen>

namespace tolka::ui {

struct WindowFrame::Native {
  QWidget& window;
};

WindowFrame::WindowFrame(QWidget& screens) : native_(std::make_unique<Native>(Native{screens})) {}

// Defaulted here, where Native is complete, since its owning pointer has to delete it.
WindowFrame::~WindowFrame() = default;

void WindowFrame::prepare(bool hidden) {
  QWidget& window = native_->window;
  window.setWindowTitle(QStringLiteral("Tolka"));
  window.setMinimumSize(900, 600);
  if (hidden) return;
  window.resize(1280, 820);
  if (const QScreen* screen = window.screen()) {
    // On a free area of 1920 x 1080 at the origin this gives 959 - 639 = 320 and 539 - 409 = 130.
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
}

void WindowFrame::show(bool maximize) {
  QWidget& window = native_->window;
  if (maximize) {
    window.showMaximized();
  } else {
    // Clears only the minimized flag, so a window that was maximized before comes back maximized.
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
  }
  window.raise();
  window.activateWindow();
}

void WindowFrame::hide() { native_->window.hide(); }

void WindowFrame::minimize() { native_->window.showMinimized(); }

bool WindowFrame::isHidden() const { return native_->window.isHidden(); }

bool WindowFrame::hasFocus() const { return native_->window.isActiveWindow(); }

void WindowFrame::close() { native_->window.close(); }

void WindowFrame::ready() {}

}  // namespace tolka::ui
