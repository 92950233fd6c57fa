/*
 * File helpers that report failure by throwing filesystem_error with the path concerned, built
 * mostly on the native calls that return error codes. Whole files are replaced through a temporary
 * neighbour, flushed before and after the rename, so a power cut leaves the old or the new
 * contents. New names are claimed by trying numbered candidates until one is free. PartFile writes
 * a file piece by piece and can take up again at an offset.
 */
#include "core/files.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/digest.h"
#include "core/native_file.h"
#include "core/safe_names.h"

namespace tolka::core {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwError(const char* what, const fs::path& path, const std::error_code& error) {
  throw fs::filesystem_error(what, path, error);
}

constexpr int maxUniqueNames = 10000;

// Tries "name", "stem (2).ext" … in directory with claim, which answers no error or the reason of
// its failure. Only a taken name moves on: any other failure would repeat for every number.
template <class Claim>
fs::path claimUniqueName(const fs::path& directory, std::string_view name, Claim claim) {
  const NameParts parts = splitExtension(name);
  for (int n = 1; n <= maxUniqueNames; ++n) {
    const fs::path candidate =
        joinPath(directory, n == 1 ? std::string(name)
                                   : parts.stem + " (" + std::to_string(n) + ")" + parts.extension);
    const std::error_code error = claim(candidate);
    if (!error) return candidate;
    if (error != std::errc::file_exists) throwError("Could not save the file", candidate, error);
  }
  // Reached only when the plain name and the numbers 2 to 10000 are all taken.
  throwError("No file name is left", joinPath(directory, name), std::make_error_code(std::errc::file_exists));
}

}  // namespace

// Makes the missing parent folders first; rewriteFileAtomic expects them to exist.
void writeFileAtomic(const fs::path& file, std::string_view text, FileAccess access) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  rewriteFileAtomic(file, text, access);
}

void rewriteFileAtomic(const fs::path& file, std::string_view text, FileAccess access) {
  // The temporary file sits beside the target, so the replacement is a rename within one folder.
  // Its name is fixed, so two writes of the same file must not overlap.
  fs::path tmp = file;
  tmp += ".tmp";
  // A fresh file each time: whatever sits at the .tmp path (an old file with wider permissions, a
  // planted link) is removed rather than written through.
  if (const std::error_code error = native::removeFile(tmp)) throwError("Could not write", tmp, error);
  NativeFile out = NativeFile::open(tmp, NativeFile::Open::createNew, access);
  if (!out.isOpen()) throwError("Could not write", tmp, out.error());
  const auto failAndRemove = [&tmp](const char* what, const std::error_code& error) {
    native::removeFile(tmp);
    throwError(what, tmp, error);
  };
  // The contents are flushed before the rename; otherwise a power cut could leave the new name
  // pointing at data that never reached the disk.
  if (!out.writeAll(text.data(), text.size()) || !out.flush() || !out.close()) {
    // Copied before the close below, which may set an error of its own.
    const std::error_code error = out.error();
    out.close();
    failAndRemove("Could not write", error);
  }
  if (const std::error_code error = native::replaceFile(tmp, file)) failAndRemove("Could not replace", error);
  // Makes the rename itself last through a power cut. If this throws, the new contents are already
  // in place.
  syncFolder(file.has_parent_path() ? file.parent_path() : fs::path("."));
}

// Going through char8_t makes the path read the bytes as UTF-8; plain char would be taken in the
// local code page on Windows.
fs::path pathFromUtf8(std::string_view utf8) {
  return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The C library's errno holds the stream's reason, on every platform.
  if (!in) throwError("Could not read", file, std::error_code(errno, std::generic_category()));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throwError("Could not read", file, std::error_code(errno, std::generic_category()));
  return text;
}

// The empty file it creates stays behind as the reservation, for the caller to fill or remove.
fs::path reserveUniqueFile(const fs::path& directory, std::string_view name) {
  // An exclusive create refuses anything already at the path (file, folder, even a dangling
  // link), so no separate existence check is needed and a rival creating the name meanwhile
  // cannot win it.
  return claimUniqueName(directory, name, [](const fs::path& candidate) {
    NativeFile made = NativeFile::open(candidate, NativeFile::Open::createNew);
    return made.isOpen() ? std::error_code() : made.error();
  });
}

// Creates nothing, so the answer holds only until someone else takes the name. Names in promised
// count as taken although they are not on disk yet: with "a.jpg" promised and the folder empty,
// the result is "a (2).jpg".
fs::path freeUniqueName(const fs::path& directory, std::string_view name, const std::set<fs::path>& promised) {
  return claimUniqueName(directory, name, [&promised](const fs::path& candidate) {
    if (promised.contains(candidate)) return std::make_error_code(std::errc::file_exists);
    std::error_code error;
    if (native::pathInfo(candidate, false, error)) return std::make_error_code(std::errc::file_exists);
    // No info and no error means the name is free; a real error ends the search.
    return error;
  });
}

void renameNoReplace(const fs::path& file, const fs::path& target) {
  const std::error_code error = native::moveNoReplace(file, target);
  // Blames the path at fault: the target when it is already there, otherwise the file being moved.
  if (error) throwError("Could not move", error == std::errc::file_exists ? target : file, error);
}

void syncFiles(const std::vector<fs::path>& files) {
  // Every file is opened and its flush started before any is waited for, so the disk can work on
  // them together instead of one after another.
  std::vector<NativeFile> open;
  open.reserve(files.size());
  for (const fs::path& file : files) {
    open.push_back(NativeFile::open(file, NativeFile::Open::toFlush));
    if (!open.back().isOpen()) throwError("Could not flush", file, open.back().error());
    open.back().startFlush();
  }
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (!open[i].flush()) throwError("Could not flush", files[i], open[i].error());
  }
}

void syncFolder(const fs::path& folder) {
  if (const std::error_code error = native::flushFolder(folder)) throwError("Could not flush", folder, error);
}

// True when the folder was made here, false when it was already there. The parents get ordinary
// permissions; only the last folder is made private.
bool createPrivateFolder(const fs::path& folder) {
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path());
  const std::error_code made = native::createFolder(folder, FileAccess::ownerOnly);
  if (!made) return true;
  if (made != std::errc::file_exists) throwError("Could not create", folder, made);
  std::error_code error;
  const std::optional<FileInfo> info = native::pathInfo(folder, false, error);
  if (!info) throwError("Could not create", folder, error);
  // A link is refused even when it leads to a folder, since the private contents would then land
  // somewhere else.
  if (info->link) throwError("Could not create", folder, std::make_error_code(std::errc::too_many_symbolic_link_levels));
  if (info->regular || !fs::is_directory(folder)) throwError("Could not create", folder, std::make_error_code(std::errc::not_a_directory));
  return false;
}

bool isLink(const fs::path& path) {
  std::error_code error;
  const std::optional<FileInfo> info = native::pathInfo(path, false, error);
  return info && info->link;
}

// Joins as text because the / operator drops the directory when the name is absolute: "/save" and
// "/x" give "/save//x" here, not "/x".
fs::path joinPath(const fs::path& directory, std::string_view name) {
  fs::path joined = directory;
  const auto& text = directory.native();
  if (text.empty() || text.back() != fs::path::preferred_separator) {
    joined += fs::path::preferred_separator;
  }
  joined += pathFromUtf8(name);
  return joined;
}

// Both separators count on every platform, so "a\b/c.jpg" gives "c.jpg"; a path ending in a
// separator gives an empty name.
std::string baseName(std::string_view path) {
  const std::size_t sep = path.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::int64_t fileSizeOr0(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

PartFile::PartFile(const fs::path& path, std::int64_t offset)
    : path_(path),
      // From the start, the open empties the file: two system calls fewer for every small file.
      file_(NativeFile::open(path, offset == 0 ? NativeFile::Open::writeEmpty : NativeFile::Open::write)) {
  if (!file_.isOpen()) fail();
  // Cuts off whatever lies past the offset and goes on from there: with 700 bytes on disk and an
  // offset of 500, the last 200 are dropped.
  if (offset > 0 && !file_.resizeAndSeek(offset)) fail();
}

PartFile::~PartFile() = default;

void PartFile::write(const char* data, std::size_t size) {
  if (!file_.writeAll(data, size)) fail();
}

void PartFile::fail() {
  // Read before the close, which could replace it.
  const std::error_code error = file_.error();
  file_.close();
  throwError("Could not write", path_, error);
}

// A missing file is hashed as if it were empty; other failures to open or read throw.
std::string sha256HexOfFile(const fs::path& file) {
  DigestSink sink;
  Sha256 hasher(sink);
  NativeFile in = NativeFile::open(file, NativeFile::Open::read);
  if (!in.isOpen() && in.error() != std::errc::no_such_file_or_directory) throwError("Could not read", file, in.error());
  if (in.isOpen()) {
    std::vector<char> buffer(1024 * 1024);
    for (;;) {
      // No value means the read failed, zero means the end of the file.
      const std::optional<std::size_t> n = in.read(buffer.data(), buffer.size());
      if (!n) throwError("Could not read", file, in.error());
      if (*n == 0) break;
      hasher.add(buffer.data(), *n);
    }
  }
  // The sink has no digest until the hasher is closed, and hex() would be empty.
  hasher.close();
  return sink.hex();
}

}  // namespace tolka::core
