/*
 * Takes an exclusive lock on a file in the data folder and, once it is won, writes a one-line JSON
 * note about this process into that same file. When another process has the lock, the constructor
 * does not throw: it reads that process's note into holder_, which alreadyRunningText turns into a
 * message for the user.
 */
#include "core/data_folder_lock.h"

#include "core/system.h"

#include <boost/json.hpp>

#include <array>
#include <chrono>
#include <thread>

namespace tolka::core {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

std::string noteOf(const LockHolder& holder) {
  return json::serialize(json::object{{"program", holder.program}, {"pid", holder.pid}, {"stop", holder.stop}}) + "\n";
}

// A note counts only when all three fields are there with the right types; half-written JSON gives
// none.
std::optional<LockHolder> parseNote(std::string_view text) {
  boost::system::error_code ec;
  const json::value note = json::parse(text, ec);
  const json::object* fields = ec ? nullptr : note.if_object();
  if (!fields) return std::nullopt;
  const json::string* program = fields->contains("program") ? fields->at("program").if_string() : nullptr;
  const json::string* stop = fields->contains("stop") ? fields->at("stop").if_string() : nullptr;
  const std::int64_t* pid = fields->contains("pid") ? fields->at("pid").if_int64() : nullptr;
  if (!program || !stop || !pid) return std::nullopt;
  return LockHolder{std::string(*program), *pid, std::string(*stop)};
}

// The holder writes its note right after taking the lock; a reader that comes in between finds
// the file empty and looks again a moment later.
std::optional<LockHolder> readNote(const fs::path& file) {
  // Twenty tries 25 ms apart, so a start without a readable note is held up for about half a
  // second.
  for (int attempt = 0; attempt < 20; ++attempt) {
    NativeFile reader = NativeFile::open(file, NativeFile::Open::read);
    std::array<char, 4096> buffer{};
    const std::optional<std::size_t> got = reader.isOpen() ? reader.read(buffer.data(), buffer.size()) : std::nullopt;
    if (got) {
      if (auto holder = parseNote(std::string_view(buffer.data(), *got))) return holder;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return std::nullopt;
}

}  // namespace

std::string alreadyRunningText(const std::optional<LockHolder>& holder, const fs::path& folder) {
  // An empty program is how the constructor reports a held lock whose note could not be read.
  if (!holder || holder->program.empty()) {
    return "Tolka is already running on the data folder " + folder.string() + " (it holds " +
           DataFolderLock::fileIn(folder).string() + ")";
  }
  return "Tolka is already running as " + holder->program + " (pid " + std::to_string(holder->pid) +
         "); stop it with: " + holder->stop;
}

DataFolderLock::DataFolderLock(const fs::path& folder, std::string program, std::string stop) {
  const fs::path file = fileIn(folder);
  // Opened without emptying it, because the file may hold the note of a running holder.
  file_ = NativeFile::open(file, NativeFile::Open::write, FileAccess::ownerOnly);
  if (!file_.isOpen()) throw fs::filesystem_error("Could not open the lock file", file, file_.error());
  if (!file_.tryLockExclusive()) {
    // Only this error means that someone else has the lock; any other is a real failure.
    if (file_.error() != std::errc::resource_unavailable_try_again) {
      throw fs::filesystem_error("Could not lock", file, file_.error());
    }
    file_.close();
    // The empty holder matters: taken() looks only at whether holder_ is set.
    holder_ = readNote(file).value_or(LockHolder{});
    return;
  }
  // The note is rewritten in place, not replaced: the lock belongs to this very file, and a
  // half-written note only costs the next reader the holder's name.
  const std::string note = noteOf({std::move(program), processId(), std::move(stop)});
  if (!file_.resizeAndSeek(0) || !file_.writeAll(note.data(), note.size())) {
    throw fs::filesystem_error("Could not write the lock file", file, file_.error());
  }
}

}  // namespace tolka::core
