/*
 * Builds the bearer Authorization header for requests and the pin failure's message, which names
 * both the expected and the actual fingerprint.
 */
#include "peer/client.h"

namespace tolka::peer {

Headers bearer(std::string_view token) {
  return {{"Authorization", "Bearer " + std::string(token)}};
}

PinMismatch::PinMismatch(const std::string& expected, const std::string& actual)
    : std::runtime_error("the server certificate does not match the pairing (expected " + expected +
                         ", got " + actual + ")") {}

}  // namespace tolka::peer
