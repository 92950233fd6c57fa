#pragma once
// Shown instead of the main window until the user has read why the system may ask about the
// network; "Continue" records that and starts the service.
#include <QScrollArea>

namespace tolka::ui {

class Actions;

class FirstRunPage : public QScrollArea {
 public:
  explicit FirstRunPage(Actions& actions, QWidget* parent = nullptr);
};

}  // namespace tolka::ui
