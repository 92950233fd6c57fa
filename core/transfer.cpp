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

std::optional<Transfer> Transfer::load(const std::string& id, const fs::path& dir, const fs::path& saveDir) {
  // Not made by us: following it would read and write wherever it points.
  if (isLink(dir)) throw FormatError("The record of transfer " + id + " is damaged");
  const fs::path manifest = manifestPathIn(dir);
  if (!fs::exists(manifest)) return std::nullopt;
  boost::system::error_code ec;
  const json::value value = json::parse(readFile(manifest), ec);
  if (ec || !value.is_object()) throw FormatError("The record of transfer " + id + " is damaged");
  const json::object& record = value.get_object();
  Transfer transfer{id, std::string(field<json::string>(record, "deviceId")), dir, {}};
  for (const json::value& element : field<json::array>(record, "files")) {
    if (!element.is_object()) throw FormatError("bad file entry");
    const json::object& object = element.get_object();
    TransferFile file{FileEntry::fromJson(object), std::nullopt, std::nullopt};
    if (const json::value* savedAs = object.if_contains("savedAs"); savedAs && savedAs->is_string()) {
      file.savedAs = std::string(savedAs->get_string());
    }
    if (const json::value* saving = object.if_contains("saving"); saving && saving->is_string() && !file.savedAs) {
      const std::string name(saving->get_string());
      std::error_code ec;
      if (!fs::exists(fs::symlink_status(transfer.partFile(file), ec)) && name == baseName(name) &&
          fs::exists(fs::symlink_status(joinPath(saveDir, name), ec))) {
        file.savedAs = name;
      }
    }
    transfer.files.push_back(std::move(file));
  }
  return transfer;
}

}  // namespace tolka::core
