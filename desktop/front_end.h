#pragma once
// What the controller asks of the window, the tray and the notifications. The desktop window and
// the terminal each implement it. Calls come on the engine thread: a front end with a thread of
// its own hands them over.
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
  // An action the user asked for failed, or something went wrong that the user must know:
  // "Could not reset" and its reason in one line.
  virtual void showError(const std::string& title, const std::string& reason) = 0;
  // Removes the tray icon and closes the window, which ends the program.
  virtual void closeProgram() = 0;
};

}  // namespace tolka::desktop
