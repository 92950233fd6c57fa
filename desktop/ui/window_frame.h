#pragma once
// The program's top-level window as the window manager sees it: the Qt window of the screens on
// Linux; on Windows the host program's window, which holds the screens as its child.
#include <QWidget>

#include <memory>

namespace tolka::ui {

class WindowFrame {
 public:
  explicit WindowFrame(QWidget& screens);
  ~WindowFrame();

  // Title "Tolka" and minimum size 900 × 600; on a normal start 1280 × 820 centred on the screen.
  void prepare(bool hidden);
  // Restored when minimized (or maximized when asked), shown, raised and focused.
  void show(bool maximize);
  void hide();
  void minimize();
  bool isHidden() const;
  bool hasFocus() const;
  // Lets the window go: it closes for good, which ends the program.
  void close();
  // The window exists for the window manager: at once on Linux, once the host holds the screens
  // on Windows. What was asked before is done then.
  void ready();

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace tolka::ui
