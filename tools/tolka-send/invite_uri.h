#pragma once
// Reading the invitation text a computer shows under its pairing QR code.
#include "core/invite.h"

#include <string_view>

namespace tolka::send {

// The invitation in "tolka://pair?v=1&id=…&n=…&h=…&p=…&fp=…&s=…", or in the page's address
// "https://ADDRESS:PORT/web/#v=1&id=…" that the camera code holds. Throws UsageError naming what
// is wrong when the text is not such an invitation.
core::PairingInvite parseInviteUri(std::string_view uri);

}  // namespace tolka::send
