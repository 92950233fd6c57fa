#pragma once
// The UI engine as the host sees it: the application library, loaded at start-up.
#include "runner/windows/engine_api.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tolka::runner {

// What the engine is started with. Paths are relative to the executable's folder until resolved.
struct EngineProject {
  std::filesystem::path assetsPath;
  std::filesystem::path appLibraryPath;
  std::vector<std::string> arguments;  // UTF-8
};

// The project of the "data" folder beside the executable.
EngineProject dataFolderProject(const std::filesystem::path& executableFolder);

class EngineLibrary {
 public:
  // None when the library cannot be loaded, has no engine, or speaks another version.
  static std::unique_ptr<EngineLibrary> load(const std::filesystem::path& library);
  ~EngineLibrary();
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  const TolkaEngineApi& api() const { return *api_; }

 private:
  EngineLibrary(HMODULE module, const TolkaEngineApi* api) : module_(module), api_(api) {}

  HMODULE module_;
  const TolkaEngineApi* api_;
};

}  // namespace tolka::runner
