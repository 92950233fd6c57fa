// tolka_desktop: keeps Tolka to one program per data folder, then loads the application library
// from the data folder beside it and runs it with the command-line arguments.
#include "core/data_folder_lock.h"
#include "desktop/platform/linux/receiver_service.h"
#include "desktop/platform/linux/single_instance.h"
#include "desktop/product_names.h"
#include "desktop/settings.h"
#include "desktop/ui/linux/entry.h"

#include <dlfcn.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view usage =
    "usage: tolka [--hidden]\n"
    "Opens the Tolka window: files from paired phones, transfers, phones and settings.\n"
    "  --hidden   start in the tray without showing the window\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "See tolka(1); the headless receiver is tolka-receiver(1).\n";

bool startedAtSignIn(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--hidden") return true;
  }
  return false;
}

// An entry of the application library in the data folder beside this program; null, said on
// standard error, when it cannot be loaded. The library stays loaded until the process ends:
// threads and exit handlers of its own may still run after the entry returns.
void* appEntry(const char* name) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    std::cerr << "tolka_desktop: cannot find its own folder: " << error.message() << "\n";
    return nullptr;
  }
  const fs::path library = self.parent_path() / "data" / "libapp.so";
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::cerr << "tolka_desktop: cannot load the application: " << ::dlerror() << "\n";
    return nullptr;
  }
  void* entry = ::dlsym(handle, name);
  if (!entry) std::cerr << "tolka_desktop: " << library.string() << " has no entry " << name << "\n";
  return entry;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolka;
  // Answered here, before any lock, display or window.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << usage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "tolka " TOLKA_VERSION "\n";
      return 0;
    }
  }
  // The entry may predate the service: while the service receives, the window is not started
  // at sign-in (it says so in its settings).
  if (startedAtSignIn(argc, argv) && !desktop::tolkaHomeSet() && desktop::receiverServiceEnabled()) {
    std::cerr << "tolka: not started at sign-in: " << desktop::receiverServiceName << " receives files for this user\n";
    return 0;
  }
  std::optional<core::DataFolderLock> lock;
  fs::path dataFolder;
  try {
    dataFolder = desktop::dataFolder();
    lock.emplace(dataFolder, desktop::lockedAs, desktop::stoppedBy);
  } catch (const std::exception& e) {
    std::cerr << "tolka: " << e.what() << "\n";
    return 1;
  }
  if (!lock->taken()) {
    // A second start of the window brings the first one forward; with a data folder of its own
    // (TOLKA_HOME) nobody listens for that.
    if (!desktop::tolkaHomeSet() && lock->holder()->program == desktop::lockedAs && desktop::askRunningInstanceToShow()) return 0;
    const std::string refusal = core::alreadyRunningText(lock->holder(), dataFolder);
    std::cerr << "tolka: " << refusal << "\n";
    // Started from a menu, nobody reads standard error; at sign-in nobody asked for the window.
    if (!startedAtSignIn(argc, argv)) {
      if (auto* say = reinterpret_cast<TolkaAppRefused*>(appEntry(tolkaAppRefusedName))) say(refusal.c_str());
    }
    return core::alreadyRunningStatus;
  }
  auto* entry = reinterpret_cast<TolkaAppMain*>(appEntry(tolkaAppMainName));
  if (!entry) return 1;
  // The lock, like the library, is held until the process ends.
  return entry(argc - 1, argv + 1);
}
