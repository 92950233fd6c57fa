/*
 * Takes the company and product names from the version information of the running program's file.
 * productNames loads the whole block once, and versionText looks up each name in it. Both must be
 * present and not empty; otherwise the fixed pair is returned and the log says so.
 */
#include "desktop/product_names.h"

#include "core/log.h"
#include "desktop/platform/windows/program_file.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tolka::desktop {

namespace {

// One text of the version information, in its first language.
std::optional<std::wstring> versionText(const std::vector<char>& block, const wchar_t* name) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT size = 0;
  // The size is in bytes here, so this makes sure one whole language entry can be read.
  if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &size) ||
      size < sizeof(Translation)) {
    return std::nullopt;
  }
  wchar_t key[64];
  // Language 0x0409 with code page 0x04B0 gives \StringFileInfo\040904b0\CompanyName, well within
  // 64 characters.
  std::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language, translations->codePage, name);
  wchar_t* text = nullptr;
  if (!::VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&text), &size) || size == 0 || !*text) {
    return std::nullopt;
  }
  // Copied, because the pointer leads into the caller's block.
  return std::wstring(text);
}

}  // namespace

ProductNames productNames() {
  const std::filesystem::path program = runningProgramFile();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
  std::vector<char> block(size);
  if (size != 0 && ::GetFileVersionInfoW(program.c_str(), 0, size, block.data())) {
    auto company = versionText(block, L"CompanyName");
    auto product = versionText(block, L"ProductName");
    if (company && product) return {*company, *product};
  }
  core::logger(core::LogArea::controller)
      .info("{} names no company and product (error {}); the data folder is Tolka's own", program.string(),
            ::GetLastError());
  return {"Tolka", "Tolka"};
}

}  // namespace tolka::desktop
