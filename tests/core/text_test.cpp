/*
 * Checks that control characters, direction overrides and invalid bytes come out as visible
 * escapes, while ordinary Unicode and quotes pass unchanged.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace tolka::core {
namespace {

TEST(Printable, PhoneTextCannotSteerTheTerminal) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: \x9b
  // followed directly by 31m would be one escape.
  for (const Case& c : {
           Case{"Ann’s phone 📱", "Ann’s phone 📱"},
           Case{"Eve\x1b[2K\rPair with \"Ann\"", "Eve\\x1B[2K\\x0DPair with \"Ann\""},
           Case{"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
           Case{"a\nb\tc\x7f", "a\\x0Ab\\x09c\\x7F"},
           Case{"c1\xc2\x9b" "31m", "c1\\x9B31m"},                   // the one-character CSI
           Case{"gpj.\xe2\x80\xae" "exe", "gpj.\\u202Eexe"},          // right-to-left override
           Case{"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},   // isolates
           Case{"bad\xff\xc3(ok", "bad\\xFF\\xC3(ok"},              // invalid bytes, one at a time
       }) {
    EXPECT_EQ(printable(c.text), c.shown);
  }
}

}  // namespace
}  // namespace tolka::core
