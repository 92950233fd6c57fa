#pragma once
// The sidebar: wordmark and help, the receiver's status, the sections with their counts, and
// the "Pair a phone" button.
#include "desktop/app_state.h"
#include "desktop/ui/section.h"

#include <QAbstractButton>
#include <QFrame>
#include <QVariantAnimation>

#include <functional>
#include <map>
#include <optional>

class QLabel;
class QPushButton;

namespace tolka::ui {

class Actions;
class ElidedLabel;

class NavItem : public QAbstractButton {
 public:
  NavItem(Section section, QWidget* parent = nullptr);
  // Idempotent: the background animates only when selected changes.
  void render(bool selected, std::optional<int> count);
  bool selected() const { return selected_; }
  QString countText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Section section_;
  bool selected_ = false;
  std::optional<int> count_;
  QColor background_;
  QVariantAnimation fade_;
};

class Sidebar : public QFrame {
 public:
  static constexpr int width = 248;

  Sidebar(Actions& actions, std::function<void(Section)> select, QWidget* parent = nullptr);
  void render(const desktop::AppState& state, Section selected);
  NavItem* item(Section section) const { return items_.at(section); }

 private:
  QLabel* dot_;
  QLabel* status_;
  ElidedLabel* name_;
  std::map<Section, NavItem*> items_;
  QPushButton* pair_;
  // Counted once per published list: snapshots come many times a second during a transfer.
  desktop::LibraryFiles countedFrom_;
  std::map<core::FileKind, int> counts_;
};

// "Starting…", "Ready to receive" or "Not running", and the colour of the dot beside it.
QString statusText(desktop::ReceiverStatus status);
QColor statusColour(desktop::ReceiverStatus status);

}  // namespace tolka::ui
