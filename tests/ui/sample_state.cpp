/*
 * Builds phones, invitations and whole app states from fixed values, so a test can render a
 * situation without a running receiver. The received files exist only as list entries under
 * /saved; nothing is written to disk.
 */
#include "tests/ui/sample_state.h"

#include <ctime>

namespace tolka::test {

Phone phone(const std::string& id, const std::string& name, const std::string& platform) {
  Phone result;
  result.id = id;
  result.name = name;
  result.platform = platform;
  return result;
}

// Takes the year and month as people write them; std::tm counts years from 1900 and months from 0,
// so 2024 and 3 become 124 and 2.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

core::PairingInvite sampleInvite(const std::string& secret) {
  core::PairingInvite invite;
  invite.id = "rcv-4f2a9c";
  invite.name = "studio-desktop";
  invite.addresses = {"192.168.1.20", "10.0.0.7"};
  invite.port = 52530;
  invite.fingerprint = std::string(64, 'a');
  invite.secret = secret;
  return invite;
}

std::shared_ptr<desktop::AppState> sampleState(desktop::ReceiverStatus status, std::vector<Phone> phones,
                                               const std::vector<std::string>& fileNames) {
  auto state = std::make_shared<desktop::AppState>();
  state->name = "studio-desktop";
  state->status = status;
  state->devices = std::move(phones);
  auto files = std::make_shared<std::vector<desktop::LibraryFile>>();
  // Received a few hours apart, newest first, as a fresh save folder would list them.
  const auto now = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now());
  for (const auto& name : fileNames) {
    desktop::LibraryFile file;
    file.file = std::filesystem::path("/saved") / name;
    file.name = name;
    file.size = 1000;
    // The list's size before the push is the index: the first file is dated now, the third ten
    // hours earlier.
    file.modified = now - std::chrono::hours(5) * static_cast<int>(files->size());
    files->push_back(file);
  }
  state->files = files;
  state->libraryLoaded = true;
  return state;
}

}  // namespace tolka::test
