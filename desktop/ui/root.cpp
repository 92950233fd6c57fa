/*
 * Holds two pages in a stack and chooses between them from each rendered state; the main window
 * gets the state only while it is the page chosen. A close request normally just hides or
 * minimizes the window, and closeForGood is the way to really close it.
 */
#include "desktop/ui/root.h"

#include "desktop/ui/first_run_page.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/snack_bar.h"
#include "shared_ui/logo.h"

#include <QCloseEvent>
#include <QScreen>
#include <QStackedLayout>

namespace tolka::ui {

namespace {

constexpr int errorMessageMs = 6000;

}  // namespace

TolkaDesktop::TolkaDesktop(Actions& actions, std::function<bool()> trayAvailable, PickFiles pickFiles)
    : trayAvailable_(std::move(trayAvailable)) {
  setObjectName(QStringLiteral("window"));
  setAttribute(Qt::WA_StyledBackground);
  setWindowIcon(tolkaIcon());
  pages_ = new QStackedLayout(this);
  firstRun_ = new FirstRunPage(actions);
  main_ = new MainWindow(actions, nullptr, std::move(pickFiles));
  // The first page added becomes the current one, so the first-run page is up before any state is
  // rendered.
  pages_->addWidget(firstRun_);
  pages_->addWidget(main_);
  errorBar_ = new SnackBar(this);
}

TolkaDesktop::~TolkaDesktop() = default;

void TolkaDesktop::render(std::shared_ptr<const desktop::AppState> state) {
  // A null state is ignored and the last one stays.
  if (!state) return;
  state_ = std::move(state);
  if (state_->needsFirewallExplanation) {
    pages_->setCurrentWidget(firstRun_);
  } else {
    pages_->setCurrentWidget(main_);
    main_->render(state_);
  }
}

bool TolkaDesktop::showsFirstRunPage() const { return pages_->currentWidget() == firstRun_; }

void TolkaDesktop::showWindow(bool maximize) {
  if (maximize) {
    showMaximized();
  } else {
    // Clears just the minimized bit, so a window that was maximized before comes back maximized.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
  }
  raise();
  activateWindow();
}

// A minimized window does not count as hidden, so it is restored and not maximized.
void TolkaDesktop::bringForward() { showWindow(isHidden()); }

void TolkaDesktop::closeForGood() {
  // Must come first: close() runs closeEvent before it returns.
  closing_ = true;
  close();
}

void TolkaDesktop::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // An accepted event would close the window.
  event->ignore();
  if (trayAvailable_()) {
    hide();
  } else {
    showMinimized();
  }
}

void TolkaDesktop::showError(const QString& title, const QString& reason) {
  errorBar_->showMessage(title + QStringLiteral(": ") + reason, errorMessageMs);
}

void prepareWindow(QWidget& window, bool hidden) {
  window.setWindowTitle(QStringLiteral("Tolka"));
  window.setMinimumSize(900, 600);
  if (hidden) return;
  window.resize(1280, 820);
  if (const QScreen* screen = window.screen()) {
    // Needs the new size: on a free area of 1920 × 1040 at the origin, (959, 519) - (639, 409)
    // puts the corner at (320, 110).
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
}

}  // namespace tolka::ui
