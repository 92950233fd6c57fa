/*
 * Pins the exact text of a pairing invite in its three forms, the tolka URI, the web address and
 * the shorter page address, and the form encoding of the values inside them. Whole strings are
 * compared, so a change in parameter order or escaping fails here too.
 */
#include "core/invite.h"

#include <gtest/gtest.h>

namespace tolka::core {
namespace {

TEST(Invite, UriCarriesTheSevenParametersFormEncoded) {
  const PairingInvite invite{"rid_-9", "My PC", {"192.168.1.20", "10.0.0.5"}, 52530, "fp-x_y", "sec"};
  EXPECT_EQ(invite.toUri(),
            "tolka://pair?v=1&id=rid_-9&n=My+PC&h=192.168.1.20%2C10.0.0.5&p=52530&fp=fp-x_y&s=sec");
}

TEST(Invite, WebAddressOpensThePageWithTheParametersAfterTheHash) {
  const PairingInvite invite{"rid", "My PC", {"192.168.1.20", "10.0.0.5"}, 52530, "fp", "sec"};
  EXPECT_EQ(invite.toWebAddress(),
            "https://192.168.1.20:52530/web/#v=1&id=rid&n=My+PC&h=192.168.1.20%2C10.0.0.5&p=52530&fp=fp&s=sec");
  const PairingInvite loopback{"rid", "PC", {}, 7, "fp", "sec"};
  EXPECT_TRUE(loopback.toWebAddress().starts_with("https://127.0.0.1:7/web/#v=1&id=rid&n=PC&h&p=7"));
  // The terminal's smaller code: what the page reads, no address list or fingerprint.
  EXPECT_EQ(invite.toPageAddress(), "https://192.168.1.20:52530/web/#v=1&id=rid&n=My+PC&p=52530&s=sec");
}

TEST(Invite, FormEncoding) {
  // Encoding works on bytes: the one apostrophe in the fourth case is three UTF-8 bytes and gives
  // three escapes.
  const std::pair<std::string, std::string> cases[] = {
      {"Az09-._~", "Az09-._~"},
      {"a b", "a+b"},
      {"a+b&c=d/e", "a%2Bb%26c%3Dd%2Fe"},
      {"Ann\xE2\x80\x99s", "Ann%E2%80%99s"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(formEncode(text), encoded) << text;
}

TEST(Invite, EmptyValuesAreBareKeys) {
  const PairingInvite invite{"id1", "", {}, 1, "f", "s"};
  EXPECT_EQ(invite.toUri(), "tolka://pair?v=1&id=id1&n&h&p=1&fp=f&s=s");
}

}  // namespace
}  // namespace tolka::core
