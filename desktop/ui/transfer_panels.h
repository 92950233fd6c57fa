#pragma once
// The cards above the file grid: one per incoming and one per outgoing transfer, each with the
// last files as thumbnails, a state icon and title, a progress bar, a detail line and "Cancel".
#include "desktop/app_state.h"

#include <QFrame>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QHBoxLayout;

namespace tolka::ui {

class Actions;
class ElidedLabel;
class FileThumbnail;
class Spinner;
class Thumbnails;

enum class CardState { waiting, active, done, cancelled };

// What one card shows, decided from the transfer alone.
struct TransferCardModel {
  std::vector<std::pair<std::filesystem::path, std::chrono::system_clock::time_point>> files;
  bool spinner = false;
  CardState state = CardState::active;
  std::string title;
  std::string detail;
  std::optional<double> progress;  // none: indeterminate
  bool showProgress = false;
  std::function<void()> cancel;  // none: no button
};

TransferCardModel receivingPanel(const desktop::IncomingTransfer& transfer, Actions& actions);
TransferCardModel outgoingPanel(const desktop::OutgoingState& transfer, Actions& actions);

class TransferCard : public QFrame {
 public:
  static constexpr int shownFiles = 4;

  TransferCard(Thumbnails& thumbnails, QWidget* parent = nullptr);
  // Idempotent: the same model twice changes nothing on screen.
  void render(TransferCardModel model);

 private:
  Thumbnails& thumbnails_;
  std::function<void()> cancel_;
  QHBoxLayout* thumbs_;
  std::vector<FileThumbnail*> tiles_;
  QFrame* spinnerTile_;
  QLabel* icon_;
  ElidedLabel* title_;
  QProgressBar* bar_;
  QLabel* detail_;
  QPushButton* cancelButton_;
};

}  // namespace tolka::ui
