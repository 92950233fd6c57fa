// The invitation text that tolka-send is given: refused with a reason, or an invitation that
// writes back to a text reading as the same invitation.
#include "tests/fuzz/check.h"
#include "tools/tolka-send/cli.h"
#include "tools/tolka-send/invite_uri.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolka;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const core::PairingInvite invite = send::parseInviteUri(text);
    FUZZ_CHECK(!invite.id.empty() && !invite.addresses.empty() && invite.port >= 1);
    FUZZ_CHECK(!invite.fingerprint.empty() && !invite.secret.empty());
    const core::PairingInvite again = send::parseInviteUri(invite.toUri());
    FUZZ_CHECK(again.id == invite.id && again.name == invite.name && again.addresses == invite.addresses &&
               again.port == invite.port && again.fingerprint == invite.fingerprint && again.secret == invite.secret);
  } catch (const send::UsageError& refused) {
    FUZZ_CHECK(std::string_view(refused.what()).starts_with("This is not a Tolka pairing invitation: "));
  }
  return 0;
}
