#pragma once
// The main window: the sidebar, the network warnings and the selected section's content, with the
// drop hint and the overlays stacked above. Dropping files anywhere on it starts sending them.
#include "desktop/app_state.h"
#include "desktop/ui/file_grid.h"
#include "desktop/ui/file_manager.h"
#include "desktop/ui/section.h"
#include "desktop/ui/send_to_phone.h"

#include <QWidget>

#include <memory>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace tolka::ui {

class Actions;
class CoveredPart;
class DropHint;
class GuideOverlay;
class PairOverlay;
class PhonesView;
class SettingsView;
class FilesView;
class NetworkWarning;
class Sidebar;
class SnackBar;
class Thumbnails;

// The pairing overlay shows: a code, a phone asking, or a phone just paired.
bool pairingActive(const desktop::AppState& state);

class MainWindow : public QWidget {
 public:
  MainWindow(Actions& actions, QWidget* parent = nullptr, PickFiles pickFiles = pickFilesWithDialog,
             Reveal reveal = revealInFileManager);
  ~MainWindow() override;
  // Idempotent: the same snapshot twice changes nothing.
  void render(std::shared_ptr<const desktop::AppState> state);

  Section section() const { return section_; }
  void select(Section section);
  // The files dropped on the window, or picked when none: the send-to-phone flow.
  void sendFiles(std::optional<std::vector<std::filesystem::path>> files);
  SnackBar& snackBar() { return *snackBar_; }
  PairOverlay& pairOverlay() { return *pairOverlay_; }
  GuideOverlay& guideOverlay() { return *guideOverlay_; }
  FilesView& filesView() { return *filesView_; }
  Thumbnails& thumbnails() { return *thumbnails_; }
  bool dragging() const { return dragging_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setDragging(bool dragging);
  void renderWarnings(const desktop::AppState& state);
  void renderOverlays();

  Actions& actions_;
  PickFiles pickFiles_;
  std::shared_ptr<const desktop::AppState> state_;
  Section section_ = Section::all;
  bool dragging_ = false;
  QWidget* base_;
  std::unique_ptr<CoveredPart> covered_;
  Sidebar* sidebar_;
  QVBoxLayout* warnings_;
  std::vector<NetworkWarning*> banners_;
  QStackedWidget* content_;
  Thumbnails* thumbnails_;
  FilesView* filesView_;
  DropHint* dropHint_;
  PhonesView* phonesView_;
  SettingsView* settingsView_;
  GuideOverlay* guideOverlay_;
  PairOverlay* pairOverlay_;
  SnackBar* snackBar_;
};

}  // namespace tolka::ui
