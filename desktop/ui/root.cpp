/*
 * Holds the first-run page and the main window in one stack and picks between them from each
 * snapshot. A close event is decided by closeRequested(), which hides or minimizes the window and
 * refuses the close until closeForGood() has set closing_.
 */
#include "desktop/ui/root.h"

#include "desktop/ui/first_run_page.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/snack_bar.h"
#include "shared_ui/logo.h"

#include <QCloseEvent>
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
  // Adding the pages to the layout makes this window their parent, and so their owner.
  pages_->addWidget(firstRun_);
  pages_->addWidget(main_);
  errorBar_ = new SnackBar(this);
}

TolkaDesktop::~TolkaDesktop() = default;

void TolkaDesktop::render(std::shared_ptr<const desktop::AppState> state) {
  // A null snapshot is ignored, so state_ and the current page stay as they were.
  if (!state) return;
  state_ = std::move(state);
  if (state_->needsFirewallExplanation) {
    pages_->setCurrentWidget(firstRun_);
  } else {
    pages_->setCurrentWidget(main_);
    // The main window is not rendered behind the first-run page; it gets the first snapshot that
    // no longer needs the explanation.
    main_->render(state_);
  }
}

bool TolkaDesktop::showsFirstRunPage() const { return pages_->currentWidget() == firstRun_; }

void TolkaDesktop::showWindow(bool maximize) { frame_.show(maximize); }

void TolkaDesktop::bringForward() { frame_.show(frame_.isHidden()); }

void TolkaDesktop::closeForGood() {
  // Must be set before close(), or closeRequested() would hide or minimize the window instead of
  // letting it go.
  closing_ = true;
  frame_.close();
}

bool TolkaDesktop::closeRequested() {
  if (closing_) return true;
  if (trayAvailable_()) {
    frame_.hide();
  } else {
    frame_.minimize();
  }
  return false;
}

void TolkaDesktop::closeEvent(QCloseEvent* event) {
  if (closeRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TolkaDesktop::showError(const QString& title, const QString& reason) {
  errorBar_->showMessage(title + QStringLiteral(": ") + reason, errorMessageMs);
}

void prepareWindow(TolkaDesktop& window, bool hidden) { window.frame().prepare(hidden); }

}  // namespace tolka::ui
