/*
 * Presents a FileGrid to screen readers as a list whose items are built when asked for.
 * FileGridAccessible::child makes a TileAccessible for an index, registers it with Qt and
 * remembers its id, so asking again gives the same object. Tiles and cache both note the grid's
 * generation: a tile of an older list reports itself invalid, and the next request for a tile
 * drops the old ones. The two free functions at the end send focus and list-change events while
 * accessibility is active.
 */
#include "desktop/ui/file_grid_accessible.h"

#include "desktop/ui/file_grid.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace tolka::ui {

namespace {

// One tile of one list: stale (invalid) once the grid shows another list.
class TileAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TileAccessible(FileGrid* grid, int index) : grid_(grid), index_(index), generation_(grid->generation()) {}

  // A reader may hold a tile longer than the grid shows its list, so the other methods ask here
  // before they use index_ on the files.
  bool isValid() const override {
    return grid_ && grid_->generation() == generation_ && index_ < static_cast<int>(grid_->files().size());
  }
  // A tile is painted rather than being a widget, so it has no QObject to be found by; it is
  // registered under an id instead.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(grid_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  int index() const { return index_; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (kind == QAccessible::Name) return QString::fromStdString(grid_->files()[index_].name);
    if (kind == QAccessible::Description) return grid_->detailLine(index_);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    // toAlignedRect rounds outwards, so a tile with fractional edges is covered whole. The grid
    // answers in viewport coordinates, while readers expect screen ones.
    const QRect local = grid_->tileRect(index_).toAlignedRect();
    return QRect(grid_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.focusable = true;
    state.selectable = true;
    // There is no selection apart from the keyboard's current tile, so one index decides both
    // flags; focused also needs the grid to have the focus.
    const bool current = grid_->current() == index_;
    state.selected = current;
    state.focused = current && grid_->hasFocus();
    state.offscreen = !grid_->viewport()->rect().intersects(grid_->tileRect(index_).toAlignedRect());
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction(), showMenuAction(), setFocusAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  QString localizedActionDescription(const QString& action) const override {
    if (action == pressAction()) return QStringLiteral("Open");
    if (action == showMenuAction()) return QStringLiteral("Open or show in folder");
    return QAccessibleActionInterface::localizedActionDescription(action);
  }
  void doAction(const QString& action) override {
    if (!isValid() || !grid_->isEnabled()) return;
    if (action == pressAction()) {
      grid_->open(index_, false);
    } else if (action == setFocusAction()) {
      grid_->setFocus(Qt::OtherFocusReason);
      grid_->setCurrent(index_);
    } else if (action == showMenuAction()) {
      // Outside the reader's call: the menu runs an event loop of its own.
      QTimer::singleShot(0, grid_.data(), [grid = grid_, index = index_] {
        // The lambda holds copies of the grid pointer and the index, not the tile, because the
        // tile may be deleted before the timer fires.
        if (!grid) return;
        grid->setCurrent(index);
        grid->showMenu(index, grid->viewport()->mapToGlobal(grid->tileRect(index).center().toPoint()));
      });
    }
  }

 private:
  // Does not own the grid, and turns null when the grid is destroyed.
  QPointer<FileGrid> grid_;
  int index_;
  std::uint64_t generation_;
};

}  // namespace

FileGridAccessible::FileGridAccessible(FileGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}

FileGridAccessible::~FileGridAccessible() { forgetTiles(); }

FileGrid* FileGridAccessible::grid() const { return static_cast<FileGrid*>(widget()); }

// Registered tiles belong to Qt's accessibility cache, so they are deleted through their ids.
// Pointers handed out for them are dead afterwards.
void FileGridAccessible::forgetTiles() const {
  for (const auto& [index, id] : tiles_) QAccessible::deleteAccessibleInterface(id);
  tiles_.clear();
}

int FileGridAccessible::childCount() const {
  // The tiles, then the scroll bar while it shows.
  return static_cast<int>(grid()->files().size()) + (grid()->verticalScrollBar()->isVisible() ? 1 : 0);
}

QAccessibleInterface* FileGridAccessible::child(int index) const {
  const int tiles = static_cast<int>(grid()->files().size());
  if (index < 0 || index >= childCount()) return nullptr;
  if (index == tiles) return QAccessible::queryAccessibleInterface(grid()->verticalScrollBar());
  // The cache is checked here rather than when the list changes, so setting a list costs nothing
  // until a reader asks for a tile.
  if (generation_ != grid()->generation()) {
    forgetTiles();
    generation_ = grid()->generation();
  }
  if (const auto found = tiles_.find(index); found != tiles_.end()) {
    return QAccessible::accessibleInterface(found->second);
  }
  auto* tile = new TileAccessible(grid(), index);
  tiles_[index] = QAccessible::registerAccessibleInterface(tile);
  return tile;
}

int FileGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child) return -1;
  if (child->object() == grid()->verticalScrollBar()) return static_cast<int>(grid()->files().size());
  // Role and parent together single out the tiles made here, which the cast below relies on. A
  // stale tile passes this test and then yields -1.
  if (child->role() != QAccessible::ListItem || child->parent() != this) return -1;
  const auto* tile = static_cast<const TileAccessible*>(child);
  return tile->isValid() ? tile->index() : -1;
}

QAccessibleInterface* FileGridAccessible::childAt(int x, int y) const {
  const int index = grid()->indexAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
  // Where no tile lies, such as over the scroll bar, the base class looks among the child widgets.
  return index >= 0 ? child(index) : QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface* FileGridAccessible::focusChild() const {
  if (!grid()->hasFocus() || grid()->current() < 0) return nullptr;
  return child(grid()->current());
}

void announceTileFocus(FileGrid& grid, int index) {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(&grid)->child(index);
  if (!tile) return;
  // state() reports the current tile as both focused and selected, so a move changes both and
  // sends an event for each.
  QAccessibleEvent focus(tile, QAccessible::Focus);
  QAccessible::updateAccessibility(&focus);
  QAccessibleEvent selection(tile, QAccessible::Selection);
  QAccessible::updateAccessibility(&selection);
}

void announceListChanged(FileGrid& grid) {
  if (!QAccessible::isActive()) return;
  QAccessibleTableModelChangeEvent reset(&grid, QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&reset);
}

}  // namespace tolka::ui
