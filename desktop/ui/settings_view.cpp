/*
 * Builds the settings screen once, as a scrolling column of cards, and afterwards only refreshes
 * its texts, row visibility and switch from snapshots. render() keeps copies of the save folder
 * and the phones, because the button handlers need them later, between snapshots. Changing the
 * folder, flipping the switch and resetting are each dispatched as an action; the view does not
 * store the new setting itself but shows it when a later snapshot brings it. The folder picker and
 * folder opener are functions passed to the constructor, so they can be replaced.
 */
#include "desktop/ui/settings_view.h"

#include "desktop/platform/wording.h"
#include "desktop/ui/actions.h"
#include "desktop/ui/confirm_dialog.h"
#include "desktop/ui/modal.h"
#include "desktop/ui/section.h"
#include "desktop/ui/tray.h"
#include "shared_ui/switch.h"
#include "shared_ui/theme.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolka::ui {

namespace {

constexpr int rowLabelWidth = 150;

// For values the user may want to copy. The text cursor shows that they can be selected, and word
// wrap lets a long path break where it has spaces instead of forcing the card wider.
QLabel* selectable(const QString& name) {
  auto* label = new QLabel;
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setCursor(Qt::IBeamCursor);
  return label;
}

// The role is a property rather than a colour set here, so the shared theme can style buttons of
// the same role alike.
QPushButton* button(const QString& text, const QString& role, const QString& name) {
  auto* push = new QPushButton(text);
  push->setObjectName(name);
  push->setProperty("role", role);
  push->setCursor(Qt::PointingHandCursor);
  return push;
}

// A titled card; its contents go into the returned column.
QVBoxLayout* addCard(QVBoxLayout* page, const QString& title) {
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("card-") + title);
  frame->setProperty("surface", QStringLiteral("card"));
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(24, 20, 24, 22);
  column->setSpacing(12);
  auto* heading = new QLabel(title);
  setTextStyle(heading, TextStyle::mediumTitle);
  column->addWidget(heading);
  page->addWidget(frame);
  return column;
}

// A muted label 150 wide, then a value that the mouse can select.
QWidget* addRow(QVBoxLayout* card, const QString& label, QLabel*& value) {
  // The returned row holds both the label and its value, so hiding it removes the pair together.
  // The value label goes out through the reference, which lets the constructor fill its members
  // directly.
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("row-") + label);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* name = new QLabel(label);
  name->setFixedWidth(rowLabelWidth);
  setTextStyle(name, TextStyle::muted);
  // Aligned to the top, so the label stays level with the first line when the value wraps onto
  // several.
  layout->addWidget(name, 0, Qt::AlignTop);
  value = selectable(QStringLiteral("value-") + label);
  layout->addWidget(value, 1);
  card->addWidget(row);
  return row;
}

void setTextIfChanged(QLabel* label, const QString& text) {
  // Setting the same text again would drop the user's selection.
  if (label->text() != text) label->setText(text);
}

}  // namespace

std::filesystem::path pickFolderWithDialog(QWidget* parent, const std::filesystem::path& start) {
  // Starts in the save folder; in the home folder while that does not exist yet.
  std::error_code error;
  // The error code keeps an inaccessible folder from throwing; it then counts as missing, and the
  // home folder is used.
  const QString from = std::filesystem::is_directory(start, error) ? QString::fromStdU16String(start.u16string())
                                                                  : QDir::homePath();
  QFileDialog dialog(parent, QString(), from);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.resize(fileDialogSize);
  // An empty path is the answer for a cancelled dialog, and changeFolder() relies on it to change
  // nothing.
  if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return std::filesystem::path(dialog.selectedFiles().front().toStdU16String());
}

// Statuses other than ready and failed share the "Starting…" text through the default branch.
QString statusRowText(const desktop::AppState& state) {
  switch (state.status) {
    case desktop::ReceiverStatus::ready: return QStringLiteral("Ready to receive");
    case desktop::ReceiverStatus::failed:
      // An error that is present but empty is treated like none, so the row does not end in a bare
      // colon.
      return state.startError && !state.startError->empty()
                 ? QStringLiteral("Not running: ") + QString::fromStdString(*state.startError)
                 : QStringLiteral("Not running");
    default: return QStringLiteral("Starting…");
  }
}

// The wording follows the count: none promises only a new pairing code, one names the phone, and
// three gives "All 3 phones will be removed…".
QString resetQuestion(const std::vector<desktop::Phone>& phones) {
  if (phones.empty()) return QStringLiteral("No phones are paired. Tolka shows a new pairing code.");
  if (phones.size() == 1) {
    return QString::fromStdString(phones.front().name) +
           QStringLiteral(" will be removed and has to pair again. Your received files stay.");
  }
  return QStringLiteral("All %1 phones will be removed and have to pair again. Your received files stay.")
      .arg(phones.size());
}

// Without an openFolder argument the free function is used; it needs the ui:: prefix because the
// parameter of the same name hides it.
SettingsView::SettingsView(Actions& actions, QWidget* parent, PickFolder pickFolder, OpenFolder openFolder)
    : QScrollArea(parent),
      actions_(actions),
      pickFolder_(std::move(pickFolder)),
      openFolder_(openFolder ? std::move(openFolder) : OpenFolder(ui::openFolder)) {
  setObjectName(QStringLiteral("settingsView"));
  // The content follows the width of the view, which is what makes the wrapped labels break their
  // lines instead of scrolling sideways.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the settings"));
  auto* content = new QWidget;
  auto* page = new QVBoxLayout(content);
  page->setSpacing(16);
  auto* heading = wrappedLabel(QStringLiteral("Settings"), TextStyle::smallHeadline);
  heading->setObjectName(QStringLiteral("settingsHeading"));
  // The margins depend on the heading's size hint, so they are set only after the heading has its
  // text and style.
  page->setContentsMargins(sectionMargins(*heading));
  page->addWidget(heading);

  auto* save = addCard(page, QStringLiteral("Save files to"));
  saveDir_ = selectable(QStringLiteral("saveDir"));
  save->addWidget(saveDir_);
  auto* saveButtons = new QHBoxLayout;
  saveButtons->setSpacing(12);
  auto* change = button(QStringLiteral("Change…"), QStringLiteral("secondary"), QStringLiteral("changeFolder"));
  connect(change, &QPushButton::clicked, this, [this] { changeFolder(); });
  saveButtons->addWidget(change);
  auto* open = button(QStringLiteral("Open folder"), QStringLiteral("quiet"), QStringLiteral("openFolder"));
  // The path is read when the button is clicked, not when it is built, so it is the folder of the
  // latest snapshot.
  connect(open, &QPushButton::clicked, this, [this] { openFolder_(saveDirPath_); });
  saveButtons->addWidget(open);
  saveButtons->addStretch(1);
  save->addLayout(saveButtons);

  auto* computer = addCard(page, QStringLiteral("This computer"));
  addRow(computer, QStringLiteral("Name"), name_);
  addRow(computer, QStringLiteral("Status"), status_);
  // The last three rows are kept as members because render() hides them while the receiver is not
  // ready; name and status stay visible.
  addressRow_ = addRow(computer, QStringLiteral("Address"), address_);
  portRow_ = addRow(computer, QStringLiteral("Port"), port_);
  findingRow_ = addRow(computer, QStringLiteral("Finding by name"), finding_);

  auto* background = addCard(page, QStringLiteral("Running in the background"));
  background->addWidget(
      wrappedLabel(QStringLiteral("Closing this window keeps Tolka running in the tray (by the clock), so your phone can "
                             "send files any time. To stop it, right-click the tray icon and choose Quit Tolka."),
              TextStyle::muted));
  // The title and subtitle come from the platform layer, and both are reused below as the switch's
  // accessible name and description.
  const auto wording = desktop::startupSwitchWording();
  auto* switchRow = new QHBoxLayout;
  switchRow->setSpacing(16);
  auto* switchText = new QVBoxLayout;
  switchText->setSpacing(2);
  auto* switchTitle = new QLabel(QString::fromStdString(wording.title));
  switchTitle->setWordWrap(true);
  switchTitle->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 500;"));
  switchText->addWidget(switchTitle);
  switchText->addWidget(wrappedLabel(QString::fromStdString(wording.subtitle), TextStyle::muted));
  switchRow->addLayout(switchText, 1);
  startSwitch_ = new Switch;
  startSwitch_->setObjectName(QStringLiteral("startWithWindows"));
  startSwitch_->setAccessibleName(QString::fromStdString(wording.title));
  startSwitch_->setAccessibleDescription(QString::fromStdString(wording.subtitle));
  // clicked, not toggled: a snapshot setting the switch is not the user toggling it.
  connect(startSwitch_, &QCheckBox::clicked, this, [this](bool on) { actions_.dispatch(desktop::SetStartWithWindows{on}); });
  switchRow->addWidget(startSwitch_, 0, Qt::AlignVCenter);
  background->addLayout(switchRow);

  auto* over = addCard(page, QStringLiteral("Start over"));
  over->addWidget(wrappedLabel(
      QStringLiteral("Lost a phone, or something isn’t working? Resetting removes every paired phone: they can’t "
                     "send or receive anything until they pair again. Files waiting for them are cancelled. Files "
                     "you’ve received stay in your folder."),
      TextStyle::muted));
  auto* reset = button(QStringLiteral("Reset Tolka…"), QStringLiteral("secondary"), QStringLiteral("reset"));
  setLabelIcon(reset, Icon::restartAlt, palette::error);
  reset->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(css(palette::error)));
  connect(reset, &QPushButton::clicked, this, [this] { confirmReset(); });
  over->addWidget(reset, 0, Qt::AlignLeft);

  // Takes up the spare height, so the cards stay together at the top of a tall window.
  page->addStretch(1);
  // The scroll area takes ownership of the content. Qt asks for the content's layout to be in
  // place before this call, which is why it comes last.
  setWidget(content);
}

// Safe to repeat with an unchanged snapshot: texts are compared before they are set, so a
// selection the user has made in a value survives.
void SettingsView::render(const desktop::AppState& state) {
  saveDirPath_ = state.settings.saveDir;
  // Kept for confirmReset(), which words its question from this list.
  phones_ = state.devices;
  setTextIfChanged(saveDir_, QString::fromStdU16String(saveDirPath_.u16string()));
  setTextIfChanged(name_, QString::fromStdString(state.name));
  setTextIfChanged(status_, statusRowText(state));
  const bool ready = state.status == desktop::ReceiverStatus::ready;
  addressRow_->setVisible(ready);
  portRow_->setVisible(ready);
  findingRow_->setVisible(ready);
  // While the receiver is not ready these three rows are hidden, so their old texts are left alone
  // and refreshed at the next ready snapshot.
  if (ready) {
    QStringList addresses;
    for (const auto& address : state.addresses) addresses << QString::fromStdString(address);
    // Several addresses are joined into one line with ", "; an empty list reads "No network"
    // instead of a blank value.
    setTextIfChanged(address_, addresses.isEmpty() ? QStringLiteral("No network") : addresses.join(QStringLiteral(", ")));
    setTextIfChanged(port_, state.port ? QString::number(*state.port) : QString());
    setTextIfChanged(finding_, state.advertiseError ? QStringLiteral("Unavailable; phones use the address they paired with")
                                                    : QStringLiteral("On (Bonjour)"));
  }
  // The snapshot has the last word: whatever position a click left the switch in, the next render
  // sets it to the stored setting.
  startSwitch_->setChecked(state.settings.startWithWindows);
}

void SettingsView::changeFolder() {
  // The picker gets the current save folder as its starting point. An empty result means no choice
  // was made, so nothing is dispatched. The folder shown on the card changes only when a snapshot
  // with the new setting is rendered.
  const auto folder = pickFolder_(window(), saveDirPath_);
  if (!folder.empty()) actions_.dispatch(desktop::ChangeSaveDir{folder});
}

void SettingsView::confirmReset() {
  // The count is the one of the moment the question opens.
  const QString question = resetQuestion(phones_);
  // The reset is dispatched only after the user confirms; declining leaves the phones and the
  // screen as they are.
  if (confirm(window(), QStringLiteral("Reset Tolka?"), question, QStringLiteral("Reset"), true)) actions_.dispatch(desktop::Reset{});
}

}  // namespace tolka::ui
