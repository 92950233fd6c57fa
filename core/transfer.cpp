#include "core/transfer.h"

#include "core/crash_point.h"
#include "core/files.h"
#include "core/native_file.h"
#include "core/log.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace tolka::core {

namespace fs = std::filesystem;

std::string Transfer::record() const {
  // Written entry by entry: the whole document as one JSON value would take several times the
  // memory of its text, for ten thousand files.
  std::string text = "{\"deviceId\":" + json::serialize(json::string(deviceId)) + ",\"files\":[";
  for (const TransferFile& file : files) {
    json::object entry = file.entry.toJson();
    if (file.savedAs) entry["savedAs"] = *file.savedAs;
    if (file.saving) entry["saving"] = *file.saving;
    if (&file != &files.front()) text += ',';
    text += json::serialize(entry);
  }
  text += "]}";
  return text;
}

// Never makes the folder: a rewrite finishing after the transfer was removed must not bring it back.
void Transfer::save(const std::string& text) const { rewriteFileAtomic(manifestPath(), text); }

std::string Transfer::completionLine(std::string_view fileId, Step step, std::string_view name) {
  const json::object entry{{"id", fileId}, {step == Step::saving ? "saving" : "savedAs", name}};
  return json::serialize(entry) + "\n";
}

namespace {

// Appends lines to log; whether the log was made just now.
bool appendLines(const fs::path& log, std::string_view lines) {
  NativeFile out = NativeFile::open(log, NativeFile::Open::append);
  if (!out.isOpen()) throw fs::filesystem_error("Could not record", log, out.error());
  const std::optional<FileInfo> before = out.info();
  if (before && !before->regular) throw fs::filesystem_error("Could not record", log, std::make_error_code(std::errc::invalid_argument));
  if (!before || !out.writeAll(lines.data(), lines.size())) {
    const std::error_code error = out.error();
    // A partial line would glue itself to the next one.
    if (before && !out.resizeAndSeek(before->size)) {
      logAbsorbed(LogArea::transfers, "Cutting a partial line from " + utf8Of(log), out.error());
    }
    throw fs::filesystem_error("Could not record", log, error);
  }
  return before->size == 0;
}

}  // namespace

void Transfer::appendCompletions(const fs::path& folder, std::string_view lines) {
  appendLines(completionsPathIn(folder), lines);
}

void Transfer::recordCompletions(const fs::path& folder, std::string_view lines,
                                 const std::vector<fs::path>& flushedAlong) {
  const fs::path log = completionsPathIn(folder);
  const bool made = appendLines(log, lines);
  // Unflushed lines left behind by a failed flush read back like lines lost in a crash.
  std::vector<fs::path> flushed{log};
  flushed.insert(flushed.end(), flushedAlong.begin(), flushedAlong.end());
  syncFiles(flushed);
  if (made) syncFolder(folder);
}

void Transfer::fold(const std::string& text) const {
  save(text);
  crashPoint("folded");
  std::error_code ec;
  fs::remove(completionsPath(), ec);
  if (ec) throw fs::filesystem_error("Could not remove", completionsPath(), ec);
}

void Transfer::touch() const {
  NativeFile manifest = NativeFile::open(manifestPath(), NativeFile::Open::record);
  if (!manifest.isOpen() || !manifest.touch()) logAbsorbed(LogArea::transfers, "Marking activity of transfer " + id, manifest.error());
}

FileStatus Transfer::status(const TransferFile& file) const {
  if (file.savedAs) return {file.entry.id, file.entry.size, file.savedAs};
  return {file.entry.id, fileSizeOr0(partFile(file)), std::nullopt};
}

TransferFile* Transfer::file(std::string_view fileId) {
  if (fileIndex.size() != files.size()) {
    fileIndex.clear();
    for (std::size_t i = 0; i < files.size(); ++i) fileIndex.emplace(files[i].entry.id, i);
  }
  const auto it = fileIndex.find(std::string(fileId));
  return it == fileIndex.end() ? nullptr : &files[it->second];
}

namespace {

// A record on disk may announce sizes whose sum passes 64 bits; such a sum stays at the top.
std::int64_t addCapped(std::int64_t total, std::int64_t size) {
  std::int64_t sum;
  return __builtin_add_overflow(total, size, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

}  // namespace

void Transfer::markSaved(TransferFile& file, std::string name) {
  file.saving.reset();
  if (file.savedAs) return;
  file.savedAs = std::move(name);
  savedBytes = addCapped(savedBytes, file.entry.size);
  ++savedFiles;
}

void Transfer::recount() {
  totalBytes = savedBytes = 0;
  savedFiles = 0;
  for (const TransferFile& f : files) {
    totalBytes = addCapped(totalBytes, f.entry.size);
    if (!f.savedAs) continue;
    savedBytes = addCapped(savedBytes, f.entry.size);
    ++savedFiles;
  }
}

namespace {

// A file name of the save folder as recorded: a plain name, never a path.
std::optional<std::string> recordedName(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  if (!value || !value->is_string()) return std::nullopt;
  std::string name(value->get_string());
  if (name.empty() || name == "." || name == ".." || baseName(name) != name) throw FormatError("bad file entry");
  return name;
}

}  // namespace

Transfer Transfer::parseRecord(const std::string& id, const fs::path& dir, std::string_view text) {
  boost::system::error_code ec;
  const json::value value = json::parse(text, ec);
  if (ec || !value.is_object()) throw FormatError("The record of transfer " + id + " is damaged");
  const json::object& record = value.get_object();
  Transfer transfer{id, std::string(field<json::string>(record, "deviceId")), dir, {}};
  for (const json::value& element : field<json::array>(record, "files")) {
    if (!element.is_object()) throw FormatError("bad file entry");
    const json::object& object = element.get_object();
    TransferFile file{FileEntry::fromJson(object), recordedName(object, "savedAs"), recordedName(object, "saving")};
    transfer.files.push_back(std::move(file));
  }
  transfer.recount();
  return transfer;
}

std::size_t Transfer::applyCompletions(std::string_view text) {
  const std::size_t whole = text.rfind('\n') + 1;  // 0 when there is no line end at all
  for (std::size_t start = 0; start < whole;) {
    const std::size_t end = text.find('\n', start);
    boost::system::error_code ec;
    const json::value value = json::parse(text.substr(start, end - start), ec);
    start = end + 1;
    if (ec || !value.is_object()) throw FormatError("The record of transfer " + id + " is damaged");
    const json::object& line = value.get_object();
    TransferFile* const target = file(field<json::string>(line, "id"));
    if (!target) throw FormatError("The record of transfer " + id + " is damaged");
    if (std::optional<std::string> savedAs = recordedName(line, "savedAs")) {
      target->savedAs = std::move(savedAs);
      target->saving.reset();
    } else if (std::optional<std::string> saving = recordedName(line, "saving"); saving && !target->savedAs) {
      target->saving = std::move(saving);
    }
  }
  return whole;
}

namespace {

FormatError damaged(const std::string& id) { return FormatError("The record of transfer " + id + " is damaged"); }

// A record of the transfer, none when missing. Anyone who can write in the save folder may have
// put a link or a pipe in its place: neither is followed nor waited on, and both count as damage.
std::optional<NativeFile> openRecord(const std::string& id, const fs::path& path) {
  NativeFile file = NativeFile::open(path, NativeFile::Open::record);
  if (file.isOpen()) return file;
  const std::error_code error = file.error();
  if (error == std::errc::no_such_file_or_directory) return std::nullopt;
  if (error == std::errc::too_many_symbolic_link_levels || error == std::errc::invalid_argument) throw damaged(id);
  throw fs::filesystem_error("Could not read", path, error);
}

std::string readRecord(NativeFile& file, const fs::path& path) {
  std::string text;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const std::optional<std::size_t> n = file.read(buffer.data(), buffer.size());
    if (!n) throw fs::filesystem_error("Could not read", path, file.error());
    if (*n == 0) return text;
    text.append(buffer.data(), *n);
  }
}

}  // namespace

std::optional<Transfer> Transfer::load(const std::string& id, const fs::path& dir, const fs::path& saveDir) {
  // Not made by us: following it would read and write wherever it points.
  if (isLink(dir)) throw damaged(id);
  const fs::path manifest = manifestPathIn(dir);
  std::optional<NativeFile> manifestFile = openRecord(id, manifest);
  if (!manifestFile) return std::nullopt;
  Transfer transfer = parseRecord(id, dir, readRecord(*manifestFile, manifest));
  manifestFile.reset();
  const fs::path log = transfer.completionsPath();
  std::optional<NativeFile> logFile = openRecord(id, log);
  const bool logged = logFile.has_value();
  if (logged) {
    const std::string text = readRecord(*logFile, log);
    const std::size_t whole = transfer.applyCompletions(text);
    // The line a crash cut off goes, so that the next line starts on a line of its own.
    if (whole != text.size() && !logFile->resizeAndSeek(static_cast<std::int64_t>(whole))) {
      throw fs::filesystem_error("Could not cut", log, logFile->error());
    }
    logFile.reset();
  }
  for (TransferFile& file : transfer.files) {
    // A move the record announced and a crash interrupted: done when the part file is gone and
    // the named file is there.
    if (file.saving && !file.savedAs) {
      std::error_code ec;
      if (!fs::exists(fs::symlink_status(transfer.partFile(file), ec)) &&
          fs::exists(fs::symlink_status(joinPath(saveDir, *file.saving), ec))) {
        file.savedAs = file.saving;
      }
    }
    file.saving.reset();
  }
  transfer.recount();
  if (logged) {
    try {
      transfer.fold();
    } catch (...) {
      // The log stays and is read again next time.
      logAbsorbed(LogArea::transfers, "Folding the completions of transfer " + id);
    }
  }
  return transfer;
}

}  // namespace tolka::core
