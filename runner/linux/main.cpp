// tolka_desktop: keeps Tolka to one program per user, then loads the application library from
// the data folder beside it and runs it with the command-line arguments.
#include "desktop/platform/linux/single_instance.h"
#include "desktop/settings.h"
#include "desktop/ui/linux/entry.h"

#include <dlfcn.h>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  using namespace tolka::desktop;
  // With TOLKA_HOME each program has a data folder of its own, and any number may run.
  if (!tolkaHomeSet() && takeInstanceLock() == InstanceLock::heldByAnother) {
    askRunningInstanceToShow();
    return 0;
  }
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    std::cerr << "tolka_desktop: cannot find its own folder: " << error.message() << "\n";
    return 1;
  }
  const fs::path library = self.parent_path() / "data" / "libapp.so";
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::cerr << "tolka_desktop: cannot load the application: " << ::dlerror() << "\n";
    return 1;
  }
  auto* entry = reinterpret_cast<TolkaAppMain*>(::dlsym(handle, tolkaAppMainName));
  if (!entry) {
    std::cerr << "tolka_desktop: " << library.string() << " has no entry " << tolkaAppMainName << "\n";
    return 1;
  }
  // The library stays loaded until the process ends: threads and exit handlers of its own may
  // still run after the entry returns.
  return entry(argc - 1, argv + 1);
}
