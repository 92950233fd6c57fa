// A pairing request body from anyone on the network: its secret and the phone's description.
#include "core/protocol.h"
#include "core/text.h"
#include "tests/fuzz/check.h"

#include <cstdint>

// Takes the secret and the device description from a JSON object; a FormatError is an accepted
// outcome, and a description that gets through must keep its limits and read back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolka::core;
  const std::optional<json::object> object = jsonObjectOf(data, size);
  if (!object) return 0;
  try {
    const json::object& body = *object;
    const std::string secret(field<json::string>(body, "secret"));
    // The result does not matter; the call runs the comparison on secrets of arbitrary length and
    // content.
    static_cast<void>(constantTimeEquals(secret, "expected-secret"));
    const DeviceInfo info = DeviceInfo::fromJson(field<json::object>(body, "device"));
    const std::size_t idUnits = utf16Length(info.id);
    FUZZ_CHECK(idUnits >= 1 && idUnits <= 64);
    const std::size_t nameUnits = utf16Length(info.name);
    FUZZ_CHECK(nameUnits >= 1 && nameUnits <= 100);
    FUZZ_CHECK(trimWhiteSpace(info.name) == info.name);
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and fail
    // the check.
    for (const char c : info.name) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    const DeviceInfo again = DeviceInfo::fromJson(info.toJson());
    FUZZ_CHECK(again.id == info.id && again.name == info.name && again.platform == info.platform);
  } catch (const FormatError&) {
  }
  return 0;
}
