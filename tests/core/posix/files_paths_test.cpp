// What files.h does with POSIX paths and errno values.
#include "core/files.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tolka::core {
namespace {

// Pins joinPath as plain text joining, unlike the path operator /, which would let an absolute
// name replace the folder, and isDiskFull as a test of the errno value under either standard
// category.
TEST(JoinPath, AddsOneSeparator) {
  EXPECT_EQ(joinPath("/out/", "a").native(), "/out/a");
  EXPECT_EQ(joinPath("/out", "a").native(), "/out/a");
  // The root's own slash already separates, so the result is not "//a".
  EXPECT_EQ(joinPath("/", "a").native(), "/a");
  // The name is not interpreted.
  EXPECT_EQ(joinPath("/out", "/etc").native(), "/out//etc");
  // The two bytes of the UTF-8 é, the space and the parentheses pass through unchanged.
  EXPECT_EQ(joinPath("/out", "caf\xC3\xA9 (2).jpg").native(), "/out/caf\xC3\xA9 (2).jpg");
}

TEST(DiskFull, NoSpaceAndQuotaFromEitherCategory) {
  // Error codes compare unequal across categories even with the same number, so each is tried.
  for (const std::error_category* category : {&std::generic_category(), &std::system_category()}) {
    EXPECT_TRUE(isDiskFull(std::error_code(ENOSPC, *category))) << category->name();
    EXPECT_TRUE(isDiskFull(std::error_code(EDQUOT, *category))) << category->name();
    EXPECT_FALSE(isDiskFull(std::error_code(EACCES, *category))) << category->name();
  }
}

}  // namespace
}  // namespace tolka::core
