#include "core/files.h"

#include <cerrno>
#include <system_error>

namespace tolka::core {

namespace fs = std::filesystem;

// Nothing to do here: the folders we hide are named with a leading dot (".tolka-partial"), which
// already hides them.
void hideOnWindows(const fs::path&) {}

std::optional<std::uint64_t> diskFreeBytes(const fs::path& path) noexcept {
  std::error_code ec;
  const fs::space_info info = fs::space(path, ec);
  if (ec) return std::nullopt;
  return info.available;
}

bool isDiskFull(const std::error_code& error) {
  // errno values arrive in either category, depending on which library raised them.
  const bool errnoValue = error.category() == std::generic_category() || error.category() == std::system_category();
  return errnoValue && (error.value() == ENOSPC || error.value() == EDQUOT);
}

}  // namespace tolka::core
