#include "desktop/ui/file_manager.h"

#include "core/log.h"
#include "desktop/platform/windows/programs.h"

#include <thread>

namespace tolka::ui {

void revealInFileManager(const std::filesystem::path& path, bool select) {
  // Explorer is waited for by the platform call; the window must not be.
  std::thread([path, select] {
    try {
      desktop::revealInFileManager(path, select);
    } catch (const std::exception&) {
      core::logAbsorbed(core::LogArea::library, "cannot open in Explorer");
    }
  }).detach();
}

}  // namespace tolka::ui
