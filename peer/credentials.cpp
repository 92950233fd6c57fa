#include "core/digest.h"
#include "core/protocol.h"
#include "peer/client.h"

namespace tolka::peer {

Headers bearer(std::string_view token) {
  return {{"Authorization", "Bearer " + std::string(token)}};
}

std::string fingerprintOfDer(std::string_view der) {
  const core::Sha256Digest digest = core::sha256(der);
  return core::base64UrlNoPad(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

PinMismatch::PinMismatch(const std::string& expected, const std::string& actual)
    : std::runtime_error("the server certificate does not match the pairing (expected " + expected +
                         ", got " + actual + ")") {}

}  // namespace tolka::peer
