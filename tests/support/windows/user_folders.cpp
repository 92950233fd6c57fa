/*
 * Redirects the shell's AppData and Downloads folders by writing them into the current user's
 * registry. The constructor saves each old value in Saved before it overwrites it, and the
 * destructor writes the saved values back. Other programs of this user see the change meanwhile.
 */
#include "tests/support/user_folders.h"

#include <windows.h>

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolka::test {

namespace {

// The shell reads a user's folders here before its defaults.
constexpr const wchar_t* userShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const wchar_t* appData = L"AppData";
constexpr const wchar_t* downloads = L"{374DE290-123F-4565-9164-39C4925E467B}";

std::optional<std::wstring> readValue(HKEY key, const wchar_t* name) {
  DWORD size = 0;
  if (::RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  // The size is in bytes and may count the terminator: ten bytes give five characters, and the
  // loop below trims a closing null to leave four.
  std::wstring value(size / sizeof(wchar_t), L'\0');
  ::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &size);
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

void writeValue(HKEY key, const wchar_t* name, const std::optional<std::wstring>& value) {
  const LSTATUS result =
      value ? ::RegSetValueExW(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                               static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)))
            : ::RegDeleteValueW(key, name);
  // Deleting a value that is not there already gives the wanted state, so only that failure
  // passes.
  if (result != ERROR_SUCCESS && !(result == ERROR_FILE_NOT_FOUND && !value)) {
    throw std::runtime_error("Cannot change the user's shell folders: error " + std::to_string(result));
  }
}

}  // namespace

struct ScopedUserFolders::Saved {
  HKEY key = nullptr;
  // nullopt marks a value that was missing, which the destructor deletes again.
  std::vector<std::pair<const wchar_t*, std::optional<std::wstring>>> values;
};

ScopedUserFolders::ScopedUserFolders(const std::filesystem::path& root) : saved_(std::make_unique<Saved>()) {
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, userShellFolders, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        &saved_->key, nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("Cannot open the user's shell folders");
  }
  for (const auto& [name, folder] : {std::pair{appData, root / "data"}, std::pair{downloads, root}}) {
    // The shell answers only with folders that exist.
    std::filesystem::create_directories(folder);
    // Read before the write below, or the test's own folder would be saved as the old value.
    saved_->values.emplace_back(name, readValue(saved_->key, name));
    writeValue(saved_->key, name, folder.native());
  }
}

ScopedUserFolders::~ScopedUserFolders() {
  // An exception leaving a destructor would end the program, so a failure is only reported.
  try {
    for (const auto& [name, value] : saved_->values) writeValue(saved_->key, name, value);
  } catch (const std::runtime_error& e) {
    std::cerr << "The user's shell folders stay changed: " << e.what() << "\n";
  }
  ::RegCloseKey(saved_->key);
}

}  // namespace tolka::test
