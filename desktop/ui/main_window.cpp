/*
 * Builds the main window and draws the application's state snapshots in it. Each render keeps the
 * snapshot, passes it to the sidebar, the views and the overlays, and finally settles which
 * overlay shows. The chosen section and the drag flag live here instead of in the snapshot;
 * changing them redraws from the one kept, and before the first snapshot they are only stored. The
 * send button and a drop of files both end in sendFiles.
 */
#include "desktop/ui/main_window.h"

#include "desktop/ui/actions.h"
#include "desktop/ui/modal.h"
#include "desktop/ui/drop_hint.h"
#include "desktop/ui/files_view.h"
#include "desktop/ui/guide_overlay.h"
#include "desktop/ui/network_warning.h"
#include "desktop/ui/pair_overlay.h"
#include "desktop/ui/phones_view.h"
#include "desktop/ui/settings_view.h"
#include "desktop/ui/sidebar.h"
#include "desktop/ui/snack_bar.h"
#include "desktop/ui/thumbnails.h"
#include "shared_ui/theme.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tolka::ui {

// Any stage other than none counts, and the guide and the drop hint both give way to it.
bool pairingActive(const desktop::AppState& state) {
  return state.pairing.stage != desktop::PairingStage::none;
}

MainWindow::MainWindow(Actions& actions, QWidget* parent, PickFiles pickFiles, Reveal reveal)
    : QWidget(parent), actions_(actions), pickFiles_(std::move(pickFiles)), thumbnails_(new Thumbnails(platformThumbnail, this)) {
  setObjectName(QStringLiteral("mainWindow"));
  setAcceptDrops(true);
  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  // Everything under the overlays, blocked as one while an overlay is up.
  base_ = new QWidget;
  base_->setObjectName(QStringLiteral("base"));
  whole->addWidget(base_);
  covered_ = std::make_unique<CoveredPart>(base_);
  auto* row = new QHBoxLayout(base_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar_ = new Sidebar(actions_, [this](Section section) { select(section); });
  row->addWidget(sidebar_);
  auto* divider = new QFrame;
  divider->setProperty("surface", QStringLiteral("divider"));
  divider->setFixedWidth(1);
  row->addWidget(divider);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  warnings_ = new QVBoxLayout;
  warnings_->setContentsMargins(FilesView::margin, 0, FilesView::margin, 0);
  warnings_->setSpacing(12);
  column->addLayout(warnings_);

  content_ = new QStackedWidget;
  content_->setObjectName(QStringLiteral("content"));
  // The button starts the flow without a list of files, whereas a drop passes one.
  filesView_ = new FilesView(actions_, *thumbnails_, [this] { sendFiles(std::nullopt); }, std::move(reveal));
  content_->addWidget(filesView_);
  phonesView_ = new PhonesView(actions_);
  content_->addWidget(phonesView_);
  settingsView_ = new SettingsView(actions_);
  content_->addWidget(settingsView_);
  column->addWidget(content_, 1);
  row->addLayout(column, 1);

  // Stacked above the row, in this order: drop hint, guide overlay, pairing overlay.
  dropHint_ = new DropHint(this);
  dropHint_->hide();
  guideOverlay_ = new GuideOverlay(actions_, this);
  guideOverlay_->hide();
  pairOverlay_ = new PairOverlay(actions_, this);
  pairOverlay_->hide();
  snackBar_ = new SnackBar(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::render(std::shared_ptr<const desktop::AppState> state) {
  if (!state) return;
  // The parameter is a copy of the pointer, so select can pass state_ itself and still have it
  // replaced here.
  state_ = std::move(state);
  sidebar_->render(*state_, section_);
  phonesView_->render(*state_);
  settingsView_->render(*state_);
  if (isFileSection(section_)) {
    filesView_->render(state_, section_);
    content_->setCurrentWidget(filesView_);
  } else {
    // Leaving the file sections ends the search, so coming back starts without it.
    filesView_->resetSearch();
    // The two views have different pointer types, so one is cast to their common base for the
    // conditional to compile.
    content_->setCurrentWidget(section_ == Section::phones ? static_cast<QWidget*>(phonesView_) : settingsView_);
  }
  guideOverlay_->render(*state_);
  pairOverlay_->render(*state_);
  renderWarnings(*state_);
  dropHint_->render(*state_);
  renderOverlays();
}

void MainWindow::renderWarnings(const desktop::AppState& state) {
  std::vector<desktop::NetworkProblem> shown;
  for (const auto* banner : banners_) shown.push_back(banner->problem());
  // Snapshots arrive for many reasons; with the same problems in the same order the banners stay,
  // instead of being rebuilt under the user's pointer.
  if (shown == state.networkWarnings) return;
  for (auto* banner : banners_) {
    // Out of the layout now; deleted once the click that may have led here has returned.
    banner->hide();
    warnings_->removeWidget(banner);
    banner->deleteLater();
  }
  banners_.clear();
  // A first banner keeps its distance from the top edge; none leaves no gap.
  warnings_->setContentsMargins(FilesView::margin, state.networkWarnings.empty() ? 0 : 20, FilesView::margin, 0);
  for (const auto& problem : state.networkWarnings) {
    auto* banner = new NetworkWarning(actions_, problem);
    warnings_->addWidget(banner);
    banners_.push_back(banner);
  }
}

// Decides visibility and stacking together. Whatever is raised last lies on top, so the order is
// hint, guide, pairing, snack bar. Guide and pairing are not shown at once: with both wanted,
// pairing wins, and the guide returns afterwards if the state still has it open.
void MainWindow::renderOverlays() {
  const bool hint = dragging_ && !pairingActive(*state_);
  dropHint_->setGeometry(rect());
  dropHint_->setVisible(hint);
  if (hint) dropHint_->raise();
  const bool pairing = pairingActive(*state_);
  const bool guide = state_->guideOpen && !pairing;
  // One call for both overlays, so the base stays blocked when the guide gives way to pairing.
  covered_->setCovered(guide || pairing);
  guideOverlay_->cover();
  guideOverlay_->setVisible(guide);
  if (guide) guideOverlay_->raise();
  pairOverlay_->cover();
  pairOverlay_->setVisible(pairing);
  if (pairing) pairOverlay_->raise();
  snackBar_->raise();
}

void MainWindow::select(Section section) {
  section_ = section;
  if (state_) render(state_);
}

void MainWindow::sendFiles(std::optional<std::vector<std::filesystem::path>> files) {
  if (!state_) return;
  // The flow may wait in dialogs while newer snapshots arrive; it works on the one it started with.
  const auto state = state_;
  sendToPhone(this, *snackBar_, *state, actions_, std::move(files), pickFiles_);
}

void MainWindow::setDragging(bool dragging) {
  dragging_ = dragging;
  // A drag changes nothing in the views, so only the overlays are redone.
  if (state_) renderOverlays();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // An event left unaccepted refuses the drag, for instance one of plain text, and the hint stays
  // off.
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  setDragging(true);
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent*) { setDragging(false); }

void MainWindow::dropEvent(QDropEvent* event) {
  // Comes before any return, because Qt sends no leave event after a drop and the hint would stay
  // up.
  setDragging(false);
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  // From the phones or settings section, switch to the files before the sending starts.
  if (!isFileSection(section_)) select(Section::all);
  std::vector<std::filesystem::path> files;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Web links are left out. If nothing local remains, sendFiles gets an empty list, which is not
    // the same as the button's missing one.
    if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdU16String());
  }
  // After the drop has ended: the flow may open dialogs, which must not run inside the drag.
  QTimer::singleShot(0, this, [this, files = std::move(files)] { sendFiles(files); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The overlays are in no layout, so they have to be fitted to the new size by hand.
  dropHint_->setGeometry(rect());
  guideOverlay_->cover();
  pairOverlay_->cover();
}

}  // namespace tolka::ui
