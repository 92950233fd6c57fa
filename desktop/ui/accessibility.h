#pragma once
// How the window appears to screen readers beyond what Qt's widgets say of themselves: the top
// window as a window, the file grid as a list of files, and icon glyphs as nothing to read.
class QWidget;

namespace tolka::ui {

// Once, before the first window is made.
void installAccessibility();

}  // namespace tolka::ui
