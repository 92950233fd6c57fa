#include "core/transfer.h"

#include "core/files.h"

#include <algorithm>

namespace tolka::core {

namespace fs = std::filesystem;

std::string Transfer::record() const {
  json::array list;
  for (const TransferFile& file : files) {
    json::object entry = file.entry.toJson();
    if (file.savedAs) entry["savedAs"] = *file.savedAs;
    if (file.saving) entry["saving"] = *file.saving;
    list.push_back(std::move(entry));
  }
  return json::serialize(json::object{{"deviceId", deviceId}, {"files", std::move(list)}});
}

void Transfer::save(const std::string& text) const { writeFileAtomic(manifestPath(), text); }

void Transfer::touch() const {
  std::error_code ignored;
  fs::last_write_time(manifestPath(), fs::file_time_type::clock::now(), ignored);
}

FileStatus Transfer::status(const TransferFile& file) const {
  if (file.savedAs) return {file.entry.id, file.entry.size, file.savedAs};
  return {file.entry.id, fileSizeOr0(partFile(file)), std::nullopt};
}

TransferFile* Transfer::file(std::string_view fileId) {
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const TransferFile& f) { return f.entry.id == fileId; });
  return it == files.end() ? nullptr : &*it;
}

bool Transfer::finished() const {
  return std::all_of(files.begin(), files.end(), [](const TransferFile& f) { return f.savedAs.has_value(); });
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
  return transfer;
}

std::optional<Transfer> Transfer::load(const std::string& id, const fs::path& dir, const fs::path& saveDir) {
  // Not made by us: following it would read and write wherever it points.
  if (isLink(dir)) throw FormatError("The record of transfer " + id + " is damaged");
  const fs::path manifest = manifestPathIn(dir);
  if (!fs::exists(manifest)) return std::nullopt;
  Transfer transfer = parseRecord(id, dir, readFile(manifest));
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
  return transfer;
}

}  // namespace tolka::core
