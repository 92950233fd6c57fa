#pragma once
// Where the program keeps its own files, where received files go, and the user's settings.
#include <filesystem>
#include <string>

namespace tolka::desktop {

// TOLKA_HOME when set, else the user's data folder followed by "Tolka/Tolka"; created when
// missing (with its parents).
std::filesystem::path dataFolder();

// The "Tolka" subfolder of the first base folder that is known: TOLKA_HOME, the Downloads
// folder, USERPROFILE, HOME. Throws when none is.
std::filesystem::path defaultSaveDir();

// True when TOLKA_LOOPBACK is exactly "1": listen on 127.0.0.1 only. Read at every call.
bool loopbackOnly();

// True when TOLKA_HOME is set. Read at every call.
bool tolkaHomeSet();

// What the program takes from its surroundings, read once when the controller loads.
struct Environment {
  std::filesystem::path dataFolder;  // created when missing
  std::filesystem::path defaultSaveDir;
  bool loopbackOnly = false;
  // A separate data folder (a second instance, a test): the system's sign-in entry is left alone.
  bool tolkaHomeSet = false;
  std::string displayName;  // the computer's name as phones see it

  static Environment read();
};

struct Settings {
  std::filesystem::path file;  // saved back here
  std::filesystem::path saveDir;
  bool firewallExplained = false;
  bool guideSeen = false;
  bool startWithWindows = true;

  // The settings kept in `file`. A missing, unreadable or malformed file gives the defaults, and
  // a member that is missing, null or of the wrong type gives its own default; the file is left
  // as it is until the next save.
  static Settings load(std::filesystem::path file, std::filesystem::path defaultSaveDir);

  // Writes all four settings (atomically, so a crash keeps the old file). Errors are thrown.
  void save() const;
};

}  // namespace tolka::desktop
