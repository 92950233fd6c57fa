/*
 * Switches off the widgets beneath something modal and later switches the same ones on again,
 * handing the keyboard back to the widget that had it. BlockWindow does this for a window's direct
 * children over its own lifetime, CoveredPart for one widget whenever it is told to.
 */
#include "desktop/ui/modal.h"

#include <QApplication>
#include <QDialog>

namespace tolka::ui {

namespace {

// The widget that has the keyboard when it lies inside part, else none.
QWidget* focusInside(QWidget* part) {
  QWidget* focus = QApplication::focusWidget();
  return focus && part->isAncestorOf(focus) ? focus : nullptr;
}

void giveFocusBack(const QPointer<QWidget>& focus) {
  if (focus && focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
}

}  // namespace

BlockWindow::BlockWindow(QWidget* window) {
  if (!window) return;
  window = window->window();
  focus_ = focusInside(window);
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // A child that is already disabled is not recorded, so the destructor cannot enable something
    // that was off before.
    if (child->isWindow() || !child->isEnabled()) continue;
    child->setEnabled(false);
    blocked_.emplace_back(child);
  }
}

BlockWindow::~BlockWindow() {
  for (const auto& child : blocked_) {
    if (child) child->setEnabled(true);
  }
  giveFocusBack(focus_);
}

int runModal(QDialog& dialog) {
  const BlockWindow blocked(dialog.parentWidget());
  return dialog.exec();
}

void CoveredPart::setCovered(bool covered) {
  if (covered == !part_->isEnabled()) return;
  if (covered) {
    // Read before the part is disabled, because a disabled widget loses the keyboard.
    focus_ = focusInside(part_);
    part_->setEnabled(false);
  } else {
    part_->setEnabled(true);
    giveFocusBack(focus_);
    focus_ = nullptr;
  }
}

}  // namespace tolka::ui
