#pragma once
// The Settings section: where files are saved, what this computer looks like to phones, starting
// at sign-in, and the reset that forgets every phone. It shows the snapshot and keeps no state.
#include "desktop/app_state.h"

#include <QScrollArea>
#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QWidget;

namespace tolka::ui {

class Actions;

// A folder chosen by the user, starting in `start`; empty when cancelled.
using PickFolder = std::function<std::filesystem::path(QWidget* parent, const std::filesystem::path& start)>;
std::filesystem::path pickFolderWithDialog(QWidget* parent, const std::filesystem::path& start);
using OpenFolder = std::function<void(const std::filesystem::path& folder)>;

// The text of the status row: "Ready to receive", "Not running[: reason]" or "Starting…".
QString statusRowText(const desktop::AppState& state);
// The reset question for that many phones (the first one's name when there is one).
QString resetQuestion(const std::vector<desktop::Phone>& phones);

class SettingsView : public QScrollArea {
 public:
  SettingsView(Actions& actions, QWidget* parent = nullptr, PickFolder pickFolder = pickFolderWithDialog,
               OpenFolder openFolder = nullptr);
  void render(const desktop::AppState& state);

 private:
  void changeFolder();
  void confirmReset();

  Actions& actions_;
  PickFolder pickFolder_;
  OpenFolder openFolder_;
  // From the newest snapshot, for the buttons.
  std::filesystem::path saveDirPath_;
  std::vector<desktop::Phone> phones_;
  QLabel* saveDir_;
  QLabel* name_;
  QLabel* status_;
  QWidget* addressRow_;
  QLabel* address_;
  QWidget* portRow_;
  QLabel* port_;
  QWidget* findingRow_;
  QLabel* finding_;
  QCheckBox* startSwitch_;
  QLabel* startupHeldBack_;
};

}  // namespace tolka::ui
