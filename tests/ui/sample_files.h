#pragma once
// Real files to show in the files view: photos, a video and a PDF made on the spot (so their
// thumbnails are real), and a few of the kinds that show an icon.
#include "desktop/library_file.h"

#include <filesystem>
#include <vector>

namespace tolka::test {

// Writes the files into folder and lists them newest first, dated from today back to last year.
std::vector<desktop::LibraryFile> writeSampleFiles(const std::filesystem::path& folder);

// A photo of width x height with a few shapes, so that a thumbnail shows something.
void writeSamplePhoto(const std::filesystem::path& file, int width, int height, int seed);

}  // namespace tolka::test
