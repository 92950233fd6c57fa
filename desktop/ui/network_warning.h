#pragma once
// A banner above the content for one network on which phones cannot reach this computer.
#include "desktop/network_problem.h"

#include <QFrame>

namespace tolka::ui {

class Actions;

class NetworkWarning : public QFrame {
 public:
  NetworkWarning(Actions& actions, desktop::NetworkProblem problem, QWidget* parent = nullptr);
  const desktop::NetworkProblem& problem() const { return problem_; }

 private:
  desktop::NetworkProblem problem_;
};

QString networkWarningTitle(const desktop::NetworkProblem& problem);

}  // namespace tolka::ui
