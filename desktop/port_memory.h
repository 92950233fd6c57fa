#pragma once
// The port the receiver fell back to when its usual one was taken, kept in the data folder, so
// that the next run falls back to the same one and firewall rules made for it keep working.
#include <cstdint>
#include <filesystem>

namespace tolka::desktop {

// The port kept in the folder; 0 when none is (or the file cannot be read, which is logged).
std::uint16_t rememberedPort(const std::filesystem::path& dataFolder);
// Keeps the port for the next run; a failure is logged and otherwise ignored.
void rememberPort(const std::filesystem::path& dataFolder, std::uint16_t port);

}  // namespace tolka::desktop
