#pragma once
// What the screens ask of the controller: each command is a plain value handed to dispatch. The
// program binds it to the engine; tests use a fake that records the commands. Every call returns
// at once; the work runs elsewhere.
#include "desktop/command.h"

namespace tolka::ui {

class Actions {
 public:
  virtual ~Actions() = default;
  virtual void dispatch(desktop::Command command) = 0;
};

}  // namespace tolka::ui
