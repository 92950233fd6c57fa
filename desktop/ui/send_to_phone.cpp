/*
 * Takes files to a paired phone in one pass through sendToPhone(): it settles the phone, then the
 * files, drops what is not a regular file and dispatches the rest. The phone dialog and the file
 * picker are modal, so each step waits for the user's answer, and cancelling either one ends the
 * flow with nothing sent. The picker is passed in as a function, so a caller can supply the files
 * by other means. Phones are handled by their index in the snapshot until the id is read from it.
 */
#include "desktop/ui/send_to_phone.h"

#include "desktop/ui/actions.h"
#include "desktop/ui/confirm_dialog.h"
#include "desktop/ui/modal.h"
#include "desktop/ui/phone_platform.h"
#include "desktop/ui/snack_bar.h"
#include "shared_ui/theme.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <system_error>

namespace tolka::ui {

namespace fs = std::filesystem;

namespace {

constexpr int noPhoneMessageMs = 4000;

// Only what is, right now, a regular file (links followed); the rest is dropped silently.
std::vector<fs::path> regularFiles(const std::vector<fs::path>& paths) {
  std::vector<fs::path> kept;
  for (const auto& path : paths) {
    std::error_code error;
    // The overload with an error code does not throw: a missing or unreadable path simply counts
    // as not a regular file.
    if (fs::is_regular_file(path, error)) kept.push_back(path);
  }
  return kept;
}

QPushButton* phoneOption(const std::string& name, const std::string& platform) {
  auto* option = new QPushButton;
  option->setProperty("role", QStringLiteral("option"));
  option->setAccessibleName(QString::fromStdString(name));
  option->setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(option);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(14);
  auto* icon = iconLabel(platformIcon(platform), 24, palette::accent);
  icon->setObjectName(QStringLiteral("phoneIcon"));
  // The icon and the label lie on top of the button, so they let the mouse through; otherwise a
  // click on the name would not press the option.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon);
  auto* label = new QLabel(QString::fromStdString(name));
  label->setStyleSheet(QStringLiteral("font-size: 16px;"));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label, 1);
  // A push button takes its size hint from its own text and icon, not from a layout placed inside
  // it, so the height is set by hand.
  option->setMinimumHeight(52);
  return option;
}

}  // namespace

// No count means the files are still to be picked. A count of 1 gives "Send the file to…", and 3
// gives "Send 3 files to…".
QString phoneChoiceTitle(std::optional<std::size_t> fileCount) {
  if (!fileCount) return QStringLiteral("Send to which phone?");
  const QString what = *fileCount == 1 ? QStringLiteral("the file") : QString::number(*fileCount) + " files";
  return QStringLiteral("Send ") + what + QStringLiteral(" to…");
}

PhoneChoiceDialog::PhoneChoiceDialog(QWidget* window, const desktop::AppState& state,
                                     std::optional<std::size_t> fileCount)
    : QDialog(window) {
  setObjectName(QStringLiteral("phoneChoice"));
  setAccessibleName(phoneChoiceTitle(fileCount));
  auto* column = popupCard(*this);
  column->setContentsMargins(16, 24, 16, 16);
  column->setSpacing(4);
  auto* title = new QLabel(phoneChoiceTitle(fileCount));
  title->setObjectName(QStringLiteral("phoneChoiceTitle"));
  setTextStyle(title, TextStyle::smallHeadline);
  title->setContentsMargins(12, 0, 12, 12);
  column->addWidget(title);
  for (std::size_t index = 0; index < state.devices.size(); ++index) {
    const auto& phone = state.devices[index];
    auto* option = phoneOption(phone.name, phone.platform);
    option->setObjectName(QStringLiteral("phone-%1").arg(index));
    // The index is captured by value, since the loop variable moves on. chosen_ is set only here,
    // so closing the dialog in another way leaves it empty.
    connect(option, &QPushButton::clicked, this, [this, index] {
      chosen_ = index;
      accept();
    });
    column->addWidget(option);
  }
  centreOver(*this, window, 360);
}

std::optional<std::size_t> choosePhone(QWidget* window, const desktop::AppState& state,
                                       std::optional<std::size_t> fileCount) {
  PhoneChoiceDialog dialog(window, state, fileCount);
  runModal(dialog);
  return dialog.chosen();
}

std::vector<fs::path> pickFilesWithDialog(QWidget* parent, const QString& confirmLabel) {
  // The desktop's own picker where its platform theme offers one; Qt's otherwise, which opens in
  // the home folder (never the program's working folder) and large enough for its columns.
  QFileDialog dialog(parent, QString(), QDir::homePath());
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setLabelText(QFileDialog::Accept, confirmLabel);
  dialog.resize(fileDialogSize);
  std::vector<fs::path> files;
  // Cancelling returns the empty list, which sendToPhone() treats as nothing to send.
  if (runModal(dialog) != QDialog::Accepted) return files;
  // The path is built from UTF-16 so that names outside the system's narrow encoding survive on
  // Windows.
  for (const QString& file : dialog.selectedFiles()) files.emplace_back(file.toStdU16String());
  return files;
}

void sendToPhone(QWidget* window, SnackBar& snackBar, const desktop::AppState& state, Actions& actions,
                 std::optional<std::vector<fs::path>> files, const PickFiles& pickFiles) {
  const auto& phones = state.devices;
  if (phones.empty()) {
    snackBar.showMessage(
        QStringLiteral("Pair a phone first: click “Pair a phone” and scan the code with your phone’s camera."),
        noPhoneMessageMs);
    return;
  }
  // With a single phone, index 0 stands and no question is asked.
  std::size_t phone = 0;
  if (phones.size() > 1) {
    const auto chosen =
        choosePhone(window, state, files ? std::optional<std::size_t>(files->size()) : std::nullopt);
    if (!chosen) return;
    phone = *chosen;
  }
  // The id is copied before the picker opens, so nothing after the picker reads the snapshot.
  const std::string deviceId = phones[phone].id;
  // The picker opens only when no list was given. A list that was given but is empty skips it and
  // ends at the check below.
  if (!files) files = pickFiles(window, QStringLiteral("Send to ") + QString::fromStdString(phones[phone].name));
  // Filtering comes after the dialogs, so a file deleted while they were open is dropped as well.
  auto kept = regularFiles(*files);
  if (kept.empty()) return;
  actions.dispatch(desktop::SendToPhone{deviceId, std::move(kept)});
}

}  // namespace tolka::ui
