#pragma once
// What screen readers see of the file grid: a list with one item per file (its name, and its size
// and date as the description) that can be focused, opened and asked for its menu. The items are
// made only for the files a reader asks about, and forgotten when the grid gets a new list.
#include <QAccessibleWidget>

#include <cstdint>
#include <map>

namespace tolka::ui {

class FileGrid;

class FileGridAccessible : public QAccessibleWidget {
 public:
  explicit FileGridAccessible(FileGrid* grid);
  ~FileGridAccessible() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

 private:
  FileGrid* grid() const;
  void forgetTiles() const;

  mutable std::map<int, QAccessible::Id> tiles_;
  mutable std::uint64_t generation_ = 0;
};

// Tells readers that the keyboard moved to a tile.
void announceTileFocus(FileGrid& grid, int index);
// Tells readers that the grid's items are new.
void announceListChanged(FileGrid& grid);

}  // namespace tolka::ui
