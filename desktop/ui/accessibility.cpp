#include "desktop/ui/accessibility.h"

#include "desktop/ui/file_grid.h"
#include "desktop/ui/file_grid_accessible.h"
#include "shared_ui/theme.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QLabel>
#include <QToolButton>

namespace tolka::ui {

namespace {

// An icon that only decorates: a glyph of the icon font, whose character would be read out as a
// name, or the search field's magnifier, which does nothing when pressed.
class DecorationAccessible : public QAccessibleWidget {
 public:
  explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
  QString text(QAccessible::Text) const override { return {}; }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
  }
};

QAccessibleInterface* tolkaInterface(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (auto* grid = dynamic_cast<FileGrid*>(widget); grid && className == QLatin1String("QAbstractScrollArea")) {
    return new FileGridAccessible(grid);
  }
  if (className == QLatin1String("QLabel") && isIconGlyph(widget)) return new DecorationAccessible(widget);
  // A field's icon without a text of its own is an action of the field that none can name.
  if (className == QLatin1String("QLineEditIconButton")) {
    auto* button = qobject_cast<QToolButton*>(widget);
    if (button && button->defaultAction() && button->defaultAction()->text().isEmpty()) {
      return new DecorationAccessible(widget);
    }
  }
  // A plain top-level widget is the program's window, not a "filler".
  if (className == QLatin1String("QWidget") && widget->isWindow()) return new QAccessibleWidget(widget, QAccessible::Window);
  return nullptr;
}

}  // namespace

void installAccessibility() { QAccessible::installFactory(tolkaInterface); }

}  // namespace tolka::ui
