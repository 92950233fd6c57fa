/*
 * Turns the state of a transfer into a card on screen in two steps. receivingPanel and
 * outgoingPanel read a snapshot and fill a TransferCardModel with finished texts, a state, files
 * and an optional cancel handler, touching no widget. TransferCard::render then applies such a
 * model to widgets that are built once and reused, apart from the picture tiles, which grow and
 * shrink with the number of files. Cancelling goes the other way: the button calls the handler of
 * the last rendered model, which dispatches an action.
 */
#include "desktop/ui/transfer_panels.h"

#include "core/format.h"
#include "desktop/ui/actions.h"
#include "desktop/ui/elided_label.h"
#include "desktop/ui/file_thumbnail.h"
#include "desktop/ui/phone_platform.h"
#include "desktop/ui/spinner.h"
#include "shared_ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolka::ui {

namespace {

using desktop::TransferStage;

std::string filesText(int count) { return count == 1 ? "1 file" : std::to_string(count) + " files"; }

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += " · ";
    text += part;
  }
  return text;
}

// "2 of 5 files", "1.0 MB / 4.0 MB" and the time left when there is a rate.
std::vector<std::string> runningParts(const desktop::Progress& progress, double bytesPerSecond) {
  // fileIndex counts from zero, so 1 with a fileCount of 5 reads "2 of 5 files". The order
  // matters: receivingPanel picks the byte totals out by position.
  std::vector<std::string> parts{std::to_string(progress.fileIndex + 1) + " of " +
                                     std::to_string(progress.fileCount) + " files",
                                 core::formatBytes(progress.bytesDone) + " / " + core::formatBytes(progress.totalBytes)};
  if (auto left = core::formatTimeLeft(progress.totalBytes - progress.bytesDone, bytesPerSecond)) {
    parts.push_back(std::move(*left));
  }
  return parts;
}

// A transfer with no bytes counts as complete, which also avoids dividing by zero. The result is
// not limited to 1 here; TransferCard::render clamps it.
double fraction(const desktop::Progress& progress) {
  if (progress.totalBytes <= 0) return 1;
  return static_cast<double>(progress.bytesDone) / static_cast<double>(progress.totalBytes);
}

bool cancelled(TransferStage stage) {
  return stage == TransferStage::cancelledHere || stage == TransferStage::cancelledByPhone;
}

std::string cancelledTitle(const desktop::TransferView& transfer) {
  return transfer.stage == TransferStage::cancelledByPhone ? "Cancelled on " + transfer.deviceName : "Cancelled";
}

// Received files are shown by name, not by time: one fixed time keeps their keys steady.
std::chrono::system_clock::time_point placeholderTime() {
  using namespace std::chrono;
  return sys_days{year{0} / January / 1};
}

}  // namespace

TransferCardModel receivingPanel(const desktop::IncomingTransfer& transfer, Actions& actions) {
  TransferCardModel card;
  const bool over = transfer.ended();
  const int saved = static_cast<int>(transfer.files.size());
  // The announced number of files when progress is known, otherwise the number that has arrived.
  const int count = transfer.progress ? transfer.progress->fileCount : saved;
  // Decided before looking at over, so a cancelled transfer never gets the "Received" title.
  if (cancelled(transfer.stage)) {
    card.state = CardState::cancelled;
    card.title = cancelledTitle(transfer);
    card.detail = saved >= 1 ? "The " + (saved == 1 ? std::string("file") : filesText(saved)) + " that arrived first stay."
                             : "Nothing was saved.";
  } else {
    card.state = over ? CardState::done : CardState::active;
    card.title = over ? "Received " + filesText(count) + " from " + transfer.deviceName
                      : "Receiving files from " + transfer.deviceName + "…";
    if (transfer.progress) {
      // There are always at least two parts, with or without a time left, so taking the second one
      // below is valid.
      auto parts = runningParts(*transfer.progress, transfer.bytesPerSecond);
      // An ended transfer keeps only its byte totals.
      if (over) parts = {parts[1]};
      card.detail = joined(parts);
    }
  }
  if (over) {
    // An ended transfer shows a full bar whatever its last progress said. A running one without
    // progress leaves the value empty, which render shows as a busy bar.
    card.progress = 1;
  } else if (transfer.progress) {
    card.progress = fraction(*transfer.progress);
  }
  // Set for cancelled transfers too; render hides the bar for that state by itself.
  card.showProgress = true;
  // Only the files that fit on the card are copied, so a long transfer does not make each model
  // larger.
  for (const auto& file : transfer.files.last(TransferCard::shownFiles)) card.files.emplace_back(file, placeholderTime());
  card.spinner = !over;
  // The handler holds its own copy of the id, so it still works once the snapshot is gone; actions
  // is held by reference and must outlive it. Without a handler the card has no button.
  if (!over) card.cancel = [&actions, id = transfer.id] { actions.dispatch(desktop::CancelTransfer{id}); };
  return card;
}

// The order of the tests picks the state: cancelled, then finished, and for any other stage the
// presence of progress tells sending from waiting for the phone.
TransferCardModel outgoingPanel(const desktop::OutgoingState& transfer, Actions& actions) {
  TransferCardModel card;
  // A single file goes by its name, several by their number, as in "3 files · 4.0 MB".
  const std::string summary =
      (transfer.files.size() == 1 ? transfer.files.front().name : std::to_string(transfer.files.size()) + " files") +
      " · " + core::formatBytes(transfer.totalBytes);
  if (cancelled(transfer.stage)) {
    card.state = CardState::cancelled;
    card.title = cancelledTitle(transfer);
    card.detail = summary;
  } else if (transfer.stage == TransferStage::finished) {
    card.state = CardState::done;
    card.title = "Sent to " + transfer.deviceName;
    card.detail = summary;
    card.progress = 1;
  } else if (!transfer.progress) {
    card.state = CardState::waiting;
    card.title = "Waiting for " + transfer.deviceName;
    card.detail = summary + " · " + openToReceive(transfer.deviceName, transfer.devicePlatform);
  } else {
    card.state = CardState::active;
    card.title = "Sending to " + transfer.deviceName + "…";
    card.detail = joined(runningParts(*transfer.progress, transfer.bytesPerSecond));
    card.progress = fraction(*transfer.progress);
  }
  card.showProgress = card.state == CardState::active || card.state == CardState::done;
  for (const auto& file : transfer.files) {
    // The file's own time, read as milliseconds since the clock's epoch, unlike the fixed time
    // used for received files. All files are passed on, and render keeps the last ones.
    card.files.emplace_back(file.path,
                            std::chrono::system_clock::time_point(std::chrono::milliseconds(file.modified)));
  }
  if (card.state == CardState::active || card.state == CardState::waiting) {
    card.cancel = [&actions, id = transfer.id] { actions.dispatch(desktop::CancelOutgoing{id}); };
  }
  return card;
}

TransferCard::TransferCard(Thumbnails& thumbnails, QWidget* parent) : QFrame(parent), thumbnails_(thumbnails) {
  setObjectName(QStringLiteral("transferCard"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  // 16 between the pictures, the text and the button; the pictures themselves are 8 apart. A
  // card without pictures starts its text at the margin.
  row->setSpacing(16);
  thumbs_ = new QHBoxLayout;
  thumbs_->setSpacing(8);
  row->addLayout(thumbs_);
  spinnerTile_ = new QFrame;
  spinnerTile_->setObjectName(QStringLiteral("spinnerTile"));
  spinnerTile_->setFixedSize(64, 64);
  spinnerTile_->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; border: none;").arg(css(palette::raised)));
  auto* centre = new QVBoxLayout(spinnerTile_);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(new Spinner(24, 2.5), 0, Qt::AlignCenter);
  // Must stay the last item of this layout: render inserts new tiles at the position before it.
  thumbs_->addWidget(spinnerTile_);

  // Title, bar and detail 8 apart, as one block centred beside the pictures.
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  column->addStretch(1);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  icon_ = new QLabel;
  icon_->setObjectName(QStringLiteral("stateIcon"));
  icon_->setFixedSize(20, 20);
  heading->addWidget(icon_);
  title_ = new ElidedLabel;
  title_->setObjectName(QStringLiteral("cardTitle"));
  setTextStyle(title_, TextStyle::mediumTitle);
  heading->addWidget(title_, 1);
  column->addLayout(heading);
  bar_ = new QProgressBar;
  bar_->setObjectName(QStringLiteral("cardProgress"));
  bar_->setTextVisible(false);
  column->addWidget(bar_);
  detail_ = new QLabel;
  detail_->setObjectName(QStringLiteral("cardDetail"));
  setTextStyle(detail_, TextStyle::muted);
  detail_->setStyleSheet(QStringLiteral("font-size: 13px;"));
  // Ignoring the text's width keeps a long detail line from forcing the card wider.
  detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(detail_);
  column->addStretch(1);
  row->addLayout(column, 1);

  cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
  cancelButton_->setObjectName(QStringLiteral("cancelTransfer"));
  setStyleRole(cancelButton_, "role", QStringLiteral("secondary"));
  // Connected once and looks up cancel_ at the click, so each render can swap the handler. Calling
  // an empty std::function would throw, hence the test.
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    if (cancel_) cancel_();
  });
  row->addWidget(cancelButton_, 0, Qt::AlignVCenter);
}

void TransferCard::render(TransferCardModel model) {
  const bool done = model.state == CardState::done;
  // The selector names this card by its object name, so the border and background do not spread to
  // the child widgets.
  setStyleSheet(QStringLiteral("#transferCard { background: %1; border: 1px solid %2; border-radius: 18px; }")
                    .arg(css(palette::card), css(done ? palette::accent : palette::outline)));

  // The last four files, oldest of them first.
  const std::size_t first = model.files.size() > shownFiles ? model.files.size() - shownFiles : 0;
  // With six files and four shown, first is 2 and count is 4; with three files they are 0 and 3.
  const std::size_t count = model.files.size() - first;
  // Surplus tiles are deleted, which also takes them out of the layout; the others stay and are
  // given their new file below.
  while (tiles_.size() > count) {
    delete tiles_.back();
    tiles_.pop_back();
  }
  while (tiles_.size() < count) {
    tiles_.push_back(new FileThumbnail(thumbnails_, 64, 10));
    // Before the spinner tile, which comes last.
    thumbs_->insertWidget(thumbs_->count() - 1, tiles_.back());
  }
  for (std::size_t index = 0; index < count; ++index) {
    const auto& [file, modified] = model.files[first + index];
    tiles_[index]->showFile(file, modified);
  }
  spinnerTile_->setVisible(model.spinner);

  std::optional<Icon> icon;
  QColor colour = palette::muted;
  switch (model.state) {
    case CardState::waiting: icon = Icon::hourglassEmpty; break;
    case CardState::active: break;
    case CardState::done:
      icon = Icon::checkCircle;
      colour = palette::accent;
      break;
    case CardState::cancelled: icon = Icon::cancel; break;
  }
  icon_->setVisible(icon.has_value());
  if (icon) icon_->setPixmap(iconPixmap(*icon, 20, colour));
  icon_->setProperty("icon", icon ? static_cast<int>(*icon) : 0);

  title_->setFullText(QString::fromStdString(model.title));
  // Which transfer a "Cancel" stops, for those who hear the button rather than see its card.
  cancelButton_->setAccessibleDescription(title_->fullText());
  bar_->setAccessibleName(title_->fullText());
  bar_->setVisible(model.showProgress && model.state != CardState::cancelled);
  // The bar has 1000 steps, so a fraction of 0.25 becomes 250. Clamping keeps the value in range
  // when more bytes are done than were announced.
  if (model.progress) {
    bar_->setRange(0, 1000);
    bar_->setValue(static_cast<int>(std::clamp(*model.progress, 0.0, 1.0) * 1000));
  } else {
    // An empty range makes QProgressBar show a busy indicator instead of a share.
    bar_->setRange(0, 0);
  }
  detail_->setText(QString::fromStdString(model.detail));
  // An empty line would take its height and push the title up.
  detail_->setVisible(!model.detail.empty());
  cancelButton_->setVisible(static_cast<bool>(model.cancel));
  // Comes after the visibility test, which still needs the handler in the model. A model without
  // one clears the previous handler.
  cancel_ = std::move(model.cancel);
}

}  // namespace tolka::ui
