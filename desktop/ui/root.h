#pragma once
// The program's window: the first-run page until the firewall has been explained, the main
// window after. Closing it keeps the program in the tray.
#include "desktop/app_state.h"
#include "desktop/ui/send_to_phone.h"
#include "desktop/ui/window_frame.h"

#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace tolka::ui {

class Actions;
class FirstRunPage;
class MainWindow;
class SnackBar;

class TolkaDesktop : public QWidget {
 public:
  // trayAvailable: whether closing may hide the window (else it only minimizes, so the program is
  // never left running with nothing on screen).
  TolkaDesktop(Actions& actions, std::function<bool()> trayAvailable, PickFiles pickFiles = pickFilesWithDialog);
  ~TolkaDesktop() override;

  void render(std::shared_ptr<const desktop::AppState> state);
  const std::shared_ptr<const desktop::AppState>& state() const { return state_; }

  // Shown (restored when minimized) and focused; maximized first when asked.
  void showWindow(bool maximize = false);
  // What another start of the program asks: maximized when hidden in the tray, restored when
  // minimized, shown otherwise; then focused.
  void bringForward();
  // Lets the window close for good: the program is ending.
  void closeForGood();
  // The user asked to close the window: it hides to the tray (or minimizes when there is none)
  // and stays, unless the program is ending. True when it may close.
  bool closeRequested();
  WindowFrame& frame() { return frame_; }
  // An action failed: "Could not reset: <reason>" at the bottom of the window for a while.
  void showError(const QString& title, const QString& reason);
  SnackBar& errorBar() { return *errorBar_; }

  MainWindow& mainWindow() { return *main_; }
  FirstRunPage& firstRunPage() { return *firstRun_; }
  bool showsFirstRunPage() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<bool()> trayAvailable_;
  WindowFrame frame_{*this};
  std::shared_ptr<const desktop::AppState> state_;
  QStackedLayout* pages_;
  FirstRunPage* firstRun_;
  MainWindow* main_;
  SnackBar* errorBar_;
  bool closing_ = false;
};

// The window's options before it is first shown: title, minimum size and, on a normal start,
// 1280 × 820 centred on the screen.
void prepareWindow(TolkaDesktop& window, bool hidden);

}  // namespace tolka::ui
