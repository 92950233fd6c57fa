/*
 * Builds a row of checkable buttons whose group ids are their positions in the label list. The
 * group holds the selection, so current(), focusCurrent() and the callback all work from it and no
 * separate index is kept.
 */
#include "desktop/ui/segmented_choice.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace tolka::ui {

SegmentedChoice::SegmentedChoice(const QString& accessibleName, const QStringList& labels, int current,
                                 std::function<void(int)> chosen, QWidget* parent)
    : QFrame(parent), group_(new QButtonGroup(this)) {
  setProperty("surface", QStringLiteral("segments"));
  setAccessibleName(accessibleName);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);
  for (int index = 0; index < labels.size(); ++index) {
    auto* option = new QPushButton(labels[index]);
    option->setObjectName(labels[index]);
    option->setProperty("role", QStringLiteral("segment"));
    option->setCheckable(true);
    option->setChecked(index == current);
    option->setCursor(Qt::PointingHandCursor);
    group_->addButton(option, index);
    row->addWidget(option, 1);
  }
  // One change toggles two buttons, the old one off and the new one on; only the second is
  // reported. Connecting after the loop keeps the initial selection from calling chosen.
  connect(group_, &QButtonGroup::idToggled, this, [chosen = std::move(chosen)](int id, bool checked) {
    if (checked) chosen(id);
  });
}

// The group gives -1 when no button is checked, as when the initial index matched no label.
int SegmentedChoice::current() const { return group_->checkedId(); }

void SegmentedChoice::focusCurrent() {
  if (auto* option = group_->checkedButton()) option->setFocus(Qt::OtherFocusReason);
}

}  // namespace tolka::ui
