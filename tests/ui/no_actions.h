#pragma once
// Actions that do nothing: for programs that only render screens (screenshots, benchmarks).
#include "desktop/ui/actions.h"

namespace tolka::test {

class NoActions : public ui::Actions {
 public:
  void dispatch(desktop::Command) override {}
};

}  // namespace tolka::test
