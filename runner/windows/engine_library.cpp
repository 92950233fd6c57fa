/*
 * Locates the engine's function table through the library's one export. The EngineLibrary owns the
 * module, so the table may be used only while that object lives.
 */
#include "runner/windows/engine_library.h"

namespace tolka::runner {

EngineProject dataFolderProject(const std::filesystem::path& executableFolder) {
  const std::filesystem::path data = executableFolder / L"data";
  return {data / L"assets", data / L"app.dll", {}};
}

std::unique_ptr<EngineLibrary> EngineLibrary::load(const std::filesystem::path& library) {
  const HMODULE module = ::LoadLibraryW(library.c_str());
  if (!module) return nullptr;
  const auto entry = reinterpret_cast<TolkaEngineApiFunction>(reinterpret_cast<void (*)()>(::GetProcAddress(module, "tolkaEngineApi")));
  const TolkaEngineApi* api = entry ? entry() : nullptr;
  // The version is checked before any function pointer is used, because another version may lay
  // out the table differently.
  if (!api || api->version != TOLKA_ENGINE_API_VERSION) {
    ::FreeLibrary(module);
    return nullptr;
  }
  return std::unique_ptr<EngineLibrary>(new EngineLibrary(module, api));
}

EngineLibrary::~EngineLibrary() { ::FreeLibrary(module_); }

}  // namespace tolka::runner
