#pragma once
// The content of the six file sections: a header (section, count, "Send to phone", search, the
// save folder), the cards of running transfers, and the grid of received files or a hint of what
// to do next. The search text is the view's own and lasts as long as the view.
#include "desktop/app_state.h"
#include "desktop/ui/file_grid.h"
#include "desktop/ui/section.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tolka::ui {

class Actions;
class ElidedLabel;
class Thumbnails;
class TransferCard;

class FilesView : public QWidget {
 public:
  static constexpr int margin = sectionMargin;

  FilesView(Actions& actions, Thumbnails& thumbnails, std::function<void()> sendToPhone, Reveal reveal,
            QWidget* parent = nullptr);

  // Idempotent: the same snapshot and section twice change nothing.
  void render(std::shared_ptr<const desktop::AppState> state, Section section);
  FileGrid& grid() { return *grid_; }
  // The view state starts afresh, as when the view is made again (after Phones or Settings).
  void resetSearch();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rerender();
  void renderCards(const desktop::AppState& state);
  void renderEmpty(const desktop::AppState& state);
  void fitHeader();
  void openFolder();

  Actions& actions_;
  Thumbnails& thumbnails_;
  Reveal reveal_;
  std::shared_ptr<const desktop::AppState> state_;
  Section section_ = Section::all;
  // The list last filtered, and what it was filtered from.
  desktop::LibraryFiles filteredFrom_;
  std::optional<std::set<core::FileKind>> filteredKinds_;
  QString filteredQuery_;
  bool filtered_ = false;

  ElidedLabel* title_;
  QLabel* count_;
  QPushButton* send_;
  QPushButton* sendIcon_;
  QLineEdit* search_;
  QAction* clear_;
  QVBoxLayout* cardColumn_;
  std::vector<TransferCard*> cards_;
  QStackedWidget* body_;
  QWidget* spinnerPage_;
  FileGrid* grid_;
  QWidget* emptyPage_;
  QLabel* emptyIcon_;
  QLabel* emptyTitle_;
  QLabel* emptyLine_;
  QPushButton* howToConnect_;
};

}  // namespace tolka::ui
