#pragma once
// One of a few options side by side, the chosen one filled in the accent colour. Checkable push
// buttons in an exclusive group underneath, so Tab reaches them, the arrow keys move the choice,
// and screen readers hear each option's name and whether it is checked.
#include <QFrame>
#include <QStringList>

#include <functional>

class QButtonGroup;

namespace tolka::ui {

class SegmentedChoice : public QFrame {
 public:
  // The buttons are named by their labels; `chosen` runs on every change the user makes.
  SegmentedChoice(const QString& accessibleName, const QStringList& labels, int current,
                  std::function<void(int)> chosen, QWidget* parent = nullptr);
  int current() const;
  // Puts the keyboard on the chosen option.
  void focusCurrent();

 private:
  QButtonGroup* group_;
};

}  // namespace tolka::ui
