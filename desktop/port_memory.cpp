/*
 * Keeps one port number in a small JSON file in the data folder. Reading and writing share one
 * path helper, and both absorb standard exceptions, so a damaged or unwritable file costs only the
 * remembered port.
 */
#include "desktop/port_memory.h"

#include "core/files.h"
#include "core/json_text.h"
#include "core/log.h"

#include <boost/json.hpp>

namespace tolka::desktop {

namespace fs = std::filesystem;

namespace {

fs::path fileIn(const fs::path& dataFolder) { return dataFolder / "port.json"; }

}  // namespace

std::uint16_t rememberedPort(const fs::path& dataFolder) {
  const fs::path file = fileIn(dataFolder);
  std::error_code ec;
  // With the error code, a failed check counts as no file, and a first run returns 0 without a log
  // line.
  if (!fs::exists(file, ec)) return 0;
  try {
    const boost::json::object stored = core::readJsonObject(file);
    const boost::json::value* port = stored.if_contains("fallbackPort");
    // The range is checked before the cast, which would turn 70000 into 4464. Zero is refused too,
    // since it means no port.
    if (port && port->is_int64() && port->get_int64() > 0 && port->get_int64() <= 65535) {
      return static_cast<std::uint16_t>(port->get_int64());
    }
    core::logger(core::LogArea::service).warn("{} holds no port; any free port will do", file.string());
  } catch (const std::exception&) {
    core::logAbsorbed(core::LogArea::service, "could not read the remembered port");
  }
  return 0;
}

void rememberPort(const fs::path& dataFolder, std::uint16_t port) {
  try {
    core::writeFileAtomic(fileIn(dataFolder), boost::json::serialize(boost::json::object{{"fallbackPort", port}}) + "\n");
  } catch (const std::exception&) {
    core::logAbsorbed(core::LogArea::service, "could not remember the port");
  }
}

}  // namespace tolka::desktop
