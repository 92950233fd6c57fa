#include "core/device_store.h"

#include "core/files.h"
#include "tests/support/environment.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;
using test::errorOf;
using test::ScopedTimeZone;
using test::TempDir;

DeviceInfo phone(const std::string& id, const std::string& name = "Pixel") {
  return {id, name, "android"};
}

std::vector<std::string> idsOf(const std::vector<PairedDevice>& devices) {
  std::vector<std::string> ids;
  for (const PairedDevice& device : devices) ids.push_back(device.id);
  return ids;
}

class DeviceStore : public ::testing::Test {
 protected:
  // Parses the file directly rather than through PairedDeviceStore, so a mistake shared by saving
  // and loading cannot hide. A missing file or another shape throws and fails the test.
  json::array storedDevices() const {
    return json::parse(readFile(file)).as_object().at("devices").as_array();
  }

  TempDir dir;
  // Built from dir, so dir must stay declared above it: members are initialised in the order of
  // declaration.
  fs::path file = dir / "devices.json";
};

TEST(HashToken, IsLowerCaseHexSha256) {
  // Fixed digests, because a change of hash or letter case would stop tokens from matching the
  // entries already stored.
  EXPECT_EQ(hashToken("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hashToken(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(DeviceStore, MissingFileIsEmptyAndNothingIsWritten) {
  const PairedDeviceStore store = PairedDeviceStore::load(file);
  EXPECT_TRUE(store.devices().empty());
  EXPECT_EQ(store.byToken(""), std::nullopt);
  EXPECT_EQ(store.byToken(randomId(32)), std::nullopt);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(DeviceStore, AddedTokenAuthenticatesAndOnlyItsHashIsStored) {
  PairedDeviceStore store = PairedDeviceStore::load(file);
  const auto [device, token] = store.add(phone("phone-1", "Anna\xe2\x80\x99s Pixel"));
  // NearMissTokensDoNotAuthenticate relies on this length: its substr(0, 42) drops exactly one
  // character.
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(device.tokenHash, hashToken(token));
  EXPECT_EQ(device.name, "Anna\xe2\x80\x99s Pixel");
  const auto found = store.byToken(token);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, "phone-1");

  const std::string text = readFile(file);
  EXPECT_EQ(text.find(token), std::string::npos);
  // Pins the layout as well as the content: two-space indentation, with "id" as a device's first
  // member.
  EXPECT_TRUE(text.starts_with("{\n  \"devices\": [\n    {\n      \"id\": \"phone-1\",")) << text;
  const json::array stored = storedDevices();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], device.toJson());
  EXPECT_EQ(stored[0].at("tokenHash"), json::value(hashToken(token)));

  const PairedDeviceStore reloaded = PairedDeviceStore::load(file);
  const auto again = reloaded.byToken(token);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->toJson(), device.toJson());
  // Compared as a time point too, so add() must return a time no finer than the file can hold;
  // otherwise the reloaded value would lack the lost digits.
  EXPECT_EQ(again->pairedAt, device.pairedAt);
}

TEST_F(DeviceStore, PairingAgainReplacesTheOldEntry) {
  PairedDeviceStore store = PairedDeviceStore::load(file);
  const std::string firstToken = store.add(phone("a", "Old name")).second;
  store.add(phone("b"));
  const auto [device, secondToken] = store.add(phone("a", "New name"));

  // The new "a" goes to the end instead of taking its old place, so a, b becomes b, a.
  EXPECT_EQ(idsOf(store.devices()), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(store.byToken(firstToken), std::nullopt);
  ASSERT_TRUE(store.byToken(secondToken));
  EXPECT_EQ(store.byToken(secondToken)->name, "New name");
  EXPECT_EQ(idsOf(PairedDeviceStore::load(file).devices()), (std::vector<std::string>{"b", "a"}));
}

TEST_F(DeviceStore, RemoveRevokesAndAlwaysSaves) {
  PairedDeviceStore store = PairedDeviceStore::load(file);
  const std::string tokenA = store.add(phone("a")).second;
  const std::string tokenB = store.add(phone("b")).second;
  store.remove("a");
  EXPECT_EQ(store.byToken(tokenA), std::nullopt);
  EXPECT_TRUE(store.byToken(tokenB));
  EXPECT_EQ(idsOf(store.devices()), std::vector<std::string>{"b"});
  ASSERT_EQ(storedDevices().size(), 1u);
  EXPECT_EQ(storedDevices()[0].at("id"), "b");

  // With the file gone, only a save can bring it back. An unknown id changes nothing in the list,
  // yet the file must reappear with "b" in it.
  fs::remove(file);
  store.remove("never-paired");
  EXPECT_EQ(storedDevices().size(), 1u);
}

TEST_F(DeviceStore, NearMissTokensDoNotAuthenticate) {
  PairedDeviceStore store = PairedDeviceStore::load(file);
  const std::string token = store.add(phone("a")).second;
  std::string lastChanged = token;
  // A fixed 'A' would leave a token that already ends in 'A' unchanged, and the test would then
  // fail by chance.
  lastChanged.back() = lastChanged.back() == 'A' ? 'B' : 'A';
  // The stored hash is among the candidates: what devices.json holds must not work as a token.
  for (const std::string& candidate : {lastChanged, std::string(), token.substr(0, 42), token + "A",
                                       token.substr(1) + token[0], hashToken(token)}) {
    EXPECT_EQ(store.byToken(candidate), std::nullopt) << candidate;
  }
}

TEST_F(DeviceStore, DevicesIsASnapshot) {
  PairedDeviceStore store = PairedDeviceStore::load(file);
  store.add(phone("a"));
  const std::vector<PairedDevice> before = store.devices();
  store.add(phone("b"));
  EXPECT_EQ(idsOf(before), std::vector<std::string>{"a"});
  EXPECT_EQ(idsOf(store.devices()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DeviceStore, PairedAtIsWrittenInUtc) {
  const ScopedTimeZone india("IST-5:30");
  PairedDeviceStore store = PairedDeviceStore::load(file);
  const auto before = std::chrono::system_clock::now();
  const PairedDevice device = store.add(phone("a")).first;
  const auto after = std::chrono::system_clock::now();
  EXPECT_GE(device.pairedAt, std::chrono::floor<std::chrono::microseconds>(before));
  EXPECT_LE(device.pairedAt, after);

  const std::string pairedAt(storedDevices()[0].at("pairedAt").as_string());
  EXPECT_TRUE(pairedAt.ends_with("Z")) << pairedAt;
  const auto day = std::chrono::floor<std::chrono::days>(device.pairedAt);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(device.pairedAt - day));
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%04d-%02u-%02uT%02d:%02d:%02d.", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  EXPECT_TRUE(pairedAt.starts_with(prefix)) << pairedAt << " vs " << prefix;
  EXPECT_EQ(PairedDeviceStore::load(file).devices().at(0).pairedAt, device.pairedAt);
}

TEST_F(DeviceStore, ReadsLocalTimeAndIgnoresUnknownMembers) {
  const ScopedTimeZone india("IST-5:30");
  // A time without "Z" is read as local: 15:00:12.345 less 5:30 gives the 09:30:12.345Z expected
  // below. The temporary stream closes at the end of this statement, so load() sees the whole
  // text.
  std::ofstream(file) << R"({"version": 7, "devices": [{"id": "a", "name": "n", "platform": "ios",
      "tokenHash": "h", "pairedAt": "2024-05-01T15:00:12.345", "colour": "red"}]})";
  const std::vector<PairedDevice> devices = PairedDeviceStore::load(file).devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].toJson(), json::parse(R"({"id": "a", "name": "n", "platform": "ios",
      "tokenHash": "h", "pairedAt": "2024-05-01T09:30:12.345Z"})"));
}

TEST_F(DeviceStore, CorruptFileFailsToLoadAndStaysUntouched) {
  // Left without its closing brace, so that a case can close it at once, with no "pairedAt", or
  // append one of its own.
  const std::string good = R"({"id": "a", "name": "n", "platform": "p", "tokenHash": "h")";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"not json", "devices.json is not valid JSON"},
      {"[]", "devices.json does not hold a JSON object"},
      {"{}", "\"devices\" is missing or has the wrong type"},
      {R"({"devices": {}})", "\"devices\" is missing or has the wrong type"},
      {R"({"devices": [1]})", "a paired device is not a JSON object"},
      {R"({"devices": [{"id": "a", "name": "n", "platform": "p", "pairedAt": "2024-05-01T09:30:12Z"}]})",
       "\"tokenHash\" is missing or has the wrong type"},
      {R"({"devices": [)" + good + "}]}", "\"pairedAt\" is missing or has the wrong type"},
      {R"({"devices": [)" + good + R"(, "pairedAt": "2024-02-30T09:30:12Z"}]})",
       "\"pairedAt\" is not a valid date and time"},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.text;
    EXPECT_TRUE(errorOf<FormatError>([&] { PairedDeviceStore::load(file); }).starts_with(c.error))
        << c.text;
    // A file that cannot be loaded must keep its bytes, or the pairings in it would be lost.
    EXPECT_EQ(readFile(file), c.text);
  }
}

TEST_F(DeviceStore, FailedSaveThrowsButKeepsTheChange) {
  PairedDeviceStore store = PairedDeviceStore::load(file);
  store.add(phone("a"));
  fs::remove(file);
  fs::create_directory(file);  // the rename over the target now fails

  // The exception keeps the token from the caller, but the new entry stays, so the list in memory
  // runs ahead of the file until a save succeeds.
  EXPECT_THROW(store.add(phone("b")), fs::filesystem_error);
  EXPECT_EQ(idsOf(store.devices()), (std::vector<std::string>{"a", "b"}));
  EXPECT_THROW(store.remove("a"), fs::filesystem_error);
  EXPECT_EQ(idsOf(store.devices()), std::vector<std::string>{"b"});

  // With the folder out of the way, removing an unknown id writes the whole list, which carries
  // both earlier changes to the file: "b" is there, "a" is not.
  fs::remove(file);
  store.remove("nobody");
  ASSERT_EQ(storedDevices().size(), 1u);
  EXPECT_EQ(storedDevices()[0].at("id"), "b");
}

}  // namespace
}  // namespace tolka::core
