/*
 * Asks the Windows shell for the user's folders. An unknown downloads folder is passed on as none,
 * while an unknown data folder throws.
 */
#include "desktop/known_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <stdexcept>

namespace tolka::desktop {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<fs::path> folder;
  // fs::path copies the text, so the shell's buffer can be freed next; CoTaskMemFree also accepts
  // the null of a failed call.
  if (SUCCEEDED(result)) folder = fs::path(path);
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

fs::path userDataFolder() {
  if (auto folder = knownFolder(FOLDERID_RoamingAppData)) return *folder;
  throw std::runtime_error("Cannot find a folder for Tolka's data: the application data folder is unknown");
}

std::optional<fs::path> downloadsFolder() { return knownFolder(FOLDERID_Downloads); }

}  // namespace tolka::desktop
