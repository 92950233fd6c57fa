#pragma once
// Grouped saving on its own: transfers whose part files are checked and complete, kept in a
// partial folder beside the save folder, and saved together in one group.
#include "core/files.h"
#include "core/receiver/save_committer.h"
#include "tests/support/service_parts.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolka::test {

struct Kept {
  std::string name;  // as the phone gave it
  std::string content;
  bool uploaded = true;  // false: an empty file whose part file was never made
};

struct Committing {
  using TransferPtr = std::shared_ptr<core::Transfer>;

  // In a folder of the test's own unless given one.
  explicit Committing(const std::optional<std::filesystem::path>& folder = std::nullopt)
      : root(folder.value_or(parts.dir().path())), saveDir(root / "save") {}

  ServiceParts parts{1};
  std::filesystem::path root;
  std::filesystem::path saveDir;
  core::SaveCommitter committer{parts.service().executor, parts.service().pool, saveDir, [](const core::Transfer& t) {
                                  if (t.gone) throw core::HttpError(404, "not_found", "No such transfer or file");
                                }};

  std::filesystem::path partialRoot() const { return root / "partial"; }

  // The transfer with its folder, its record and its part files.
  TransferPtr transfer(const std::string& id, const std::vector<Kept>& files) const {
    auto made = std::make_shared<core::Transfer>(core::Transfer{id, "phone-1", partialRoot() / id, {}});
    std::filesystem::create_directories(made->dir);
    for (const Kept& file : files) {
      const core::FileEntry entry{std::to_string(made->files.size() + 1), file.name,
                                  static_cast<std::int64_t>(file.content.size())};
      made->files.push_back({entry, std::nullopt, std::nullopt});
      if (file.uploaded) core::writeFileAtomic(made->partFile(made->files.back()), file.content);
    }
    made->recount();
    made->save();
    return made;
  }

  // Saves every file of the transfers not saved yet in one group, in order: the name each was
  // saved under, or the error code of its failure.
  std::vector<std::string> saveTogether(const std::vector<TransferPtr>& transfers) {
    std::vector<std::shared_ptr<Started<core::SaveCommitter::Saved>>> saves;
    for (const TransferPtr& t : transfers) {
      for (core::TransferFile& file : t->files) {
        if (!file.savedAs) saves.push_back(parts.start(committer.save(t, file, t->id + "/" + file.entry.id)));
      }
    }
    const bool ended = parts.until([&] {
      return std::all_of(saves.begin(), saves.end(), [](const auto& save) { return save->ended; });
    });
    if (!ended) throw std::runtime_error("the saves never ended");
    std::vector<std::string> names;
    for (const auto& save : saves) {
      names.push_back(save->result ? core::utf8Of(save->result->file.filename()) : "error " + codeOf(save->failure));
    }
    return names;
  }
};

}  // namespace tolka::test
