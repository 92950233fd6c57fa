/*
 * Shows one file section from a snapshot of the app's state. render stores the snapshot and the
 * section, and rerender derives the title, count, cards, grid and page on show from them and the
 * search text. Typing in the search field runs the same rerender on the stored snapshot, so no new
 * state is needed for it. The file list is filtered again only when the library, kind or query
 * differs from last time, while the cards are refreshed on each pass. Clicks leave through Actions
 * or the callbacks given to the constructor.
 */
#include "desktop/ui/files_view.h"

#include "desktop/ui/actions.h"
#include "desktop/ui/elided_label.h"
#include "desktop/ui/spinner.h"
#include "desktop/ui/transfer_panels.h"
#include "shared_ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tolka::ui {

namespace {

QPushButton* iconButton(Icon icon, const QString& tip, const QString& name) {
  auto* button = new QPushButton;
  button->setObjectName(name);
  button->setIcon(QIcon(iconPixmap(icon, 22, palette::muted)));
  button->setIconSize(QSize(22, 22));
  button->setToolTip(tip);
  // The button has no text, so the tip also serves as the name screen readers speak.
  button->setAccessibleName(tip);
  setStyleRole(button, "role", QStringLiteral("icon"));
  return button;
}

}  // namespace

// Builds the widgets once; later renders change their contents, and only the transfer cards come
// and go. Widgets made without a parent get one when their layout or the stack takes them in, and
// are deleted with the view. actions and thumbnails are kept by reference and must outlive it.
FilesView::FilesView(Actions& actions, Thumbnails& thumbnails, std::function<void()> sendToPhone, Reveal reveal,
                     QWidget* parent)
    : QWidget(parent), actions_(actions), thumbnails_(thumbnails), reveal_(std::move(reveal)) {
  setObjectName(QStringLiteral("filesView"));
  auto* column = new QVBoxLayout(this);
  // No margin at the bottom, so the grid scrolls right down to the view's edge.
  column->setContentsMargins(margin, margin, margin, 0);
  column->setSpacing(20);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  title_ = new ElidedLabel;
  title_->setObjectName(QStringLiteral("filesTitle"));
  setTextStyle(title_, TextStyle::smallHeadline);
  header->addWidget(title_, 0);
  count_ = new QLabel;
  count_->setObjectName(QStringLiteral("fileCount"));
  setTextStyle(count_, TextStyle::muted);
  count_->setStyleSheet(QStringLiteral("font-size: 16px;"));
  header->addWidget(count_);
  header->addStretch(1);

  send_ = new QPushButton(QStringLiteral("Send to phone"));
  send_->setObjectName(QStringLiteral("sendToPhone"));
  setLabelIcon(send_, Icon::sendToMobile, palette::onAccent);
  setStyleRole(send_, "role", QStringLiteral("primary"));
  // A second button for the same action, without the label; fitHeader shows one of the two,
  // depending on the width.
  sendIcon_ = new QPushButton;
  sendIcon_->setObjectName(QStringLiteral("sendToPhoneIcon"));
  sendIcon_->setIcon(QIcon(iconPixmap(Icon::sendToMobile, 22, palette::onAccent)));
  sendIcon_->setIconSize(QSize(22, 22));
  sendIcon_->setToolTip(QStringLiteral("Send to phone"));
  sendIcon_->setAccessibleName(QStringLiteral("Send to phone"));
  sendIcon_->setFixedSize(52, 52);
  setStyleRole(sendIcon_, "role", QStringLiteral("primary"));
  sendIcon_->setStyleSheet(QStringLiteral("padding: 0;"));
  for (auto* button : {send_, sendIcon_}) {
    connect(button, &QPushButton::clicked, this, sendToPhone);
    header->addWidget(button);
  }

  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(QStringLiteral("Search by name"));
  search_->setAccessibleName(QStringLiteral("Search by name"));
  search_->setMinimumHeight(44);
  // The search icon brings its own margin; at the narrowest width the hint still fits whole.
  search_->setStyleSheet(QStringLiteral("QLineEdit { padding-left: 2px; padding-right: 6px; }"));
  search_->addAction(QIcon(iconPixmap(Icon::search, 20, palette::muted)), QLineEdit::LeadingPosition);
  clear_ = search_->addAction(QIcon(iconPixmap(Icon::close, 20, palette::muted)), QLineEdit::TrailingPosition);
  clear_->setObjectName(QStringLiteral("clearSearch"));
  clear_->setToolTip(QStringLiteral("Clear search"));
  clear_->setText(QStringLiteral("Clear search"));
  clear_->setVisible(false);
  // Clearing changes the text, so the connection below runs rerender, which also hides this action
  // again.
  connect(clear_, &QAction::triggered, search_, &QLineEdit::clear);
  connect(search_, &QLineEdit::textChanged, this, [this] { rerender(); });
  header->addWidget(search_);

  auto* folder = iconButton(Icon::folderOpen, QStringLiteral("Open the Tolka folder"), QStringLiteral("openFolder"));
  connect(folder, &QPushButton::clicked, this, [this] { openFolder(); });
  header->addWidget(folder);
  column->addLayout(header);

  cardColumn_ = new QVBoxLayout;
  cardColumn_->setSpacing(12);
  column->addLayout(cardColumn_);

  body_ = new QStackedWidget;
  body_->setObjectName(QStringLiteral("filesBody"));
  spinnerPage_ = new QWidget;
  auto* spinnerColumn = new QVBoxLayout(spinnerPage_);
  auto* spinner = new Spinner(40, 4);
  spinner->setObjectName(QStringLiteral("librarySpinner"));
  spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
  body_->addWidget(spinnerPage_);

  grid_ = new FileGrid(thumbnails_, reveal_);
  body_->addWidget(grid_);

  emptyPage_ = new QWidget;
  auto* emptyColumn = new QVBoxLayout(emptyPage_);
  emptyColumn->setSpacing(12);
  emptyColumn->addStretch(1);
  emptyIcon_ = new QLabel;
  emptyIcon_->setObjectName(QStringLiteral("emptyIcon"));
  emptyColumn->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
  emptyTitle_ = new QLabel;
  emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
  setTextStyle(emptyTitle_, TextStyle::largeTitle);
  emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
  emptyLine_ = new QLabel;
  emptyLine_->setObjectName(QStringLiteral("emptyLine"));
  setTextStyle(emptyLine_, TextStyle::muted);
  emptyColumn->addWidget(emptyLine_, 0, Qt::AlignHCenter);
  howToConnect_ = new QPushButton(QStringLiteral("How to connect"));
  howToConnect_->setObjectName(QStringLiteral("howToConnect"));
  setLabelIcon(howToConnect_, Icon::helpOutline, palette::text);
  setStyleRole(howToConnect_, "role", QStringLiteral("secondary"));
  connect(howToConnect_, &QPushButton::clicked, this, [this] { actions_.dispatch(desktop::OpenGuide{}); });
  emptyColumn->addSpacing(8);
  emptyColumn->addWidget(howToConnect_, 0, Qt::AlignHCenter);
  // One share of the spare height goes above the hint and two below: 300 spare pixels split into
  // 100 and 200, which sets it above the middle.
  emptyColumn->addStretch(2);
  body_->addWidget(emptyPage_);
  column->addWidget(body_, 1);
  // Has to follow the layouts: setVisible(true) on a button still without a parent would open it
  // as a window of its own. Without this call both send buttons would stay enabled for showing
  // until the first resize.
  fitHeader();
}

void FilesView::render(std::shared_ptr<const desktop::AppState> state, Section section) {
  // A null snapshot is ignored and the previous one stays on show.
  if (!state) return;
  state_ = std::move(state);
  section_ = section;
  rerender();
}

void FilesView::rerender() {
  if (!state_) return;
  const auto& state = *state_;
  title_->setFullText(sectionLabel(section_));
  clear_->setVisible(!search_->text().isEmpty());

  std::optional<std::set<core::FileKind>> kinds;
  // A section without a kind of its own leaves kinds unset, which is not the same as an empty set.
  if (const auto kind = sectionKind(section_)) kinds = std::set<core::FileKind>{*kind};
  // Progress reports rebuild the view four times a second: filter a large list only when it changed.
  if (!filtered_ || filteredFrom_ != state.files || filteredKinds_ != kinds || filteredQuery_ != search_->text()) {
    // Another section or search is a list of its own, read from its first files; a newer library
    // only updates the list in place.
    const bool anotherList = !filtered_ || filteredKinds_ != kinds || filteredQuery_ != search_->text();
    // anotherList is settled before these assignments, which overwrite the values it compares.
    // Going from “ca” to “cat” sends the grid to the top; a file arriving while “cat” stays in the
    // field does not.
    filtered_ = true;
    filteredFrom_ = state.files;
    filteredKinds_ = kinds;
    filteredQuery_ = search_->text();
    grid_->setFiles(desktop::filterFiles(state.files, kinds, search_->text().toStdString()));
    if (anotherList) grid_->startAtTop();
  }
  grid_->setAccessibleName(sectionLabel(section_));
  // Counts the files left after section and search, not the whole library.
  count_->setText(QString::number(grid_->files().size()));

  renderCards(state);
  // Tested before the list: until the library is loaded, an empty list does not mean there are no
  // files, and the empty page would mislead.
  if (!state.libraryLoaded) {
    body_->setCurrentWidget(spinnerPage_);
  } else if (!grid_->files().empty()) {
    body_->setCurrentWidget(grid_);
  } else {
    renderEmpty(state);
    body_->setCurrentWidget(emptyPage_);
  }
}

// Cards are matched to transfers by position, outgoing ones first, not by identity. When the first
// of three transfers ends, the first card takes over the second transfer, the second card the
// third, and the last card goes.
void FilesView::renderCards(const desktop::AppState& state) {
  std::vector<TransferCardModel> models;
  for (const auto& transfer : state.outgoing) models.push_back(outgoingPanel(transfer, actions_));
  for (const auto& transfer : state.incoming) models.push_back(receivingPanel(transfer, actions_));
  while (cards_.size() > models.size()) {
    // deleteLater acts only once control is back in the event loop, so the card is hidden now to
    // give up its place in the layout. The delay also keeps it alive if one of its own signals led
    // here.
    cards_.back()->hide();
    cards_.back()->deleteLater();
    cards_.pop_back();
  }
  while (cards_.size() < models.size()) {
    cards_.push_back(new TransferCard(thumbnails_));
    cardColumn_->addWidget(cards_.back());
  }
  // Both lists are equally long by now. The models are moved from and not read again.
  for (std::size_t index = 0; index < models.size(); ++index) cards_[index]->render(std::move(models[index]));
}

void FilesView::renderEmpty(const desktop::AppState& state) {
  Icon icon = sectionIcon(section_);
  QString title;
  QString line;
  const bool searching = !search_->text().isEmpty();
  const bool paired = !state.devices.empty();
  // The search comes first: with no phone paired and text in the field, the page says “Nothing
  // found” rather than asking to pair.
  if (searching) {
    icon = Icon::searchOff;
    title = QStringLiteral("Nothing found");
    line = QStringLiteral("No file names match your search.");
  } else if (paired && section_ == Section::all) {
    title = QStringLiteral("Nothing here yet");
    line = QStringLiteral("Files you send from your phone appear here.");
  } else if (paired) {
    title = QStringLiteral("No ") + sectionLabel(section_).toLower() + QStringLiteral(" yet");
    line = QStringLiteral("They’ll appear here when you send some.");
  } else {
    title = QStringLiteral("Pair your phone to start");
    line = QStringLiteral("Click “Pair a phone” and scan the code with your phone’s camera.");
  }
  emptyIcon_->setPixmap(iconPixmap(icon, 56, palette::outline));
  emptyIcon_->setProperty("icon", static_cast<int>(icon));
  emptyTitle_->setText(title);
  emptyLine_->setText(line);
  howToConnect_->setVisible(!searching && !paired);
}

void FilesView::resetSearch() {
  // Without the blocker, clear() would run rerender at once with the old section. The grid, the
  // count and the clear button therefore catch up at the next render, which notices that the query
  // differs.
  const QSignalBlocker quiet(search_);
  search_->clear();
}

void FilesView::fitHeader() {
  const int available = width() - 2 * margin;
  const bool wide = available >= 760;
  send_->setVisible(wide);
  sendIcon_->setVisible(!wide);
  // The field takes what is left after 440 for the rest of the header, within 150 to 280: 700
  // available gives 260, 500 gives 150, and from 720 up it stays at 280.
  search_->setFixedWidth(std::clamp(available - 440, 150, 280));
}

void FilesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitHeader();
}

void FilesView::openFolder() {
  if (!state_) return;
  const auto folder = state_->settings.saveDir;
  std::error_code error;
  // The folder may not exist yet. A failure lands in error instead of being thrown, and the folder
  // is handed to reveal_ either way.
  std::filesystem::create_directories(folder, error);
  reveal_(folder, false);
}

}  // namespace tolka::ui
