#pragma once
// What the controller asks of the window, the tray and the notifications. The desktop window and
// the terminal each implement it; calls come on the engine thread.
#include <string>
#include <vector>

namespace tolka::desktop {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Shows the window (restored when minimized) and gives it the focus: a phone waits for an answer.
  virtual void showWindow() = 0;
  virtual void setTrayTooltip(const std::string& text) = 0;
  // A transfer has finished; shown only when the window does not have the focus.
  virtual void filesArrived(const std::string& phoneName, const std::vector<std::string>& fileNames) = 0;
  // Removes the tray icon and closes the window, which ends the program.
  virtual void closeProgram() = 0;
};

}  // namespace tolka::desktop
