#pragma once
// The one flow that sends files to a phone: pick the phone (asking only when several are
// paired), pick files when none were given, keep the regular files, hand them to the controller.
#include "desktop/app_state.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tolka::ui {

class Actions;
class SnackBar;

// A multi-file picker whose confirm button carries the given label; empty when cancelled.
using PickFiles = std::function<std::vector<std::filesystem::path>(QWidget* parent, const QString& confirmLabel)>;
std::vector<std::filesystem::path> pickFilesWithDialog(QWidget* parent, const QString& confirmLabel);

void sendToPhone(QWidget* window, SnackBar& snackBar, const desktop::AppState& state, Actions& actions,
                 std::optional<std::vector<std::filesystem::path>> files, const PickFiles& pickFiles = pickFilesWithDialog);

// "Send to which phone?", "Send the file to…" or "Send 3 files to…".
QString phoneChoiceTitle(std::optional<std::size_t> fileCount);

// One option per paired phone; choosing one closes the dialog with it, anything else without.
class PhoneChoiceDialog : public QDialog {
 public:
  PhoneChoiceDialog(QWidget* window, const desktop::AppState& state, std::optional<std::size_t> fileCount);
  // The index of the chosen phone in the snapshot's list.
  std::optional<std::size_t> chosen() const { return chosen_; }

 private:
  std::optional<std::size_t> chosen_;
};

// Runs the dialog over the window; the index of the chosen phone, or none.
std::optional<std::size_t> choosePhone(QWidget* window, const desktop::AppState& state,
                                       std::optional<std::size_t> fileCount);

}  // namespace tolka::ui
