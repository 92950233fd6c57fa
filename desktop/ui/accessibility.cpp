#include "desktop/ui/accessibility.h"

#include "desktop/ui/file_grid.h"
#include "desktop/ui/file_grid_accessible.h"
#include "shared_ui/theme.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace tolka::ui {

namespace {

// An icon drawn with a glyph of the icon font: its character would be read out as a name.
class GlyphAccessible : public QAccessibleWidget {
 public:
  explicit GlyphAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::Graphic) {}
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
  if (className == QLatin1String("QLabel") && isIconGlyph(widget)) return new GlyphAccessible(widget);
  // A plain top-level widget is the program's window, not a "filler".
  if (className == QLatin1String("QWidget") && widget->isWindow()) return new QAccessibleWidget(widget, QAccessible::Window);
  return nullptr;
}

}  // namespace

void installAccessibility() { QAccessible::installFactory(tolkaInterface); }

}  // namespace tolka::ui
