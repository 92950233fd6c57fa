#pragma once
// The plain files directly inside a folder, with their size and modification time, read the
// fastest way the platform offers (a save folder may hold many thousands of files).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace tolka::desktop {

using PlainFileVisitor =
    std::function<void(std::string_view name, std::int64_t size, std::chrono::system_clock::time_point modified)>;

// Calls visit for every plain file of folder; folders and links are left out, and so is a file
// whose metadata cannot be read. A failure to open or read the folder ends the listing quietly.
void listPlainFiles(const std::filesystem::path& folder, const PlainFileVisitor& visit);

}  // namespace tolka::desktop
