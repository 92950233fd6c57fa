/*
 * Pins how a request target is split into path segments and searched for a query parameter; both
 * decode percent escapes but differ on plus signs and broken escapes.
 */
#include "core/http/target.h"

#include <gtest/gtest.h>

namespace tolka::core::http {
namespace {

using Segments = std::vector<std::string>;

TEST(Target, PathSegments) {
  // Splitting comes before decoding, so %2F gives a slash inside one segment, not a new segment.
  const std::pair<std::string, Segments> cases[] = {
      {"/v1/info", {"v1", "info"}},
      {"/v1/info/", {"v1", "info", ""}},
      {"/v1//info", {"v1", "", "info"}},
      {"/", {""}},
      {"/v1/%69nfo?x=1", {"v1", "info"}},
      {"/v1/a+b", {"v1", "a+b"}},
      {"/v1/a%2Fb", {"v1", "a/b"}},
      {"/v1/%C3%A9", {"v1", "\xC3\xA9"}},
      {"/v1/%zz", {"v1", "%zz"}},   // broken escape: kept as sent
      {"/v1/%FF", {"v1", "%FF"}},   // not UTF-8: kept as sent
      {"/v1/%4", {"v1", "%4"}},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(pathSegments(target), expected) << target;
}

TEST(Target, QueryParameters) {
  EXPECT_EQ(queryParameter("/x?offset=10", "offset"), "10");
  EXPECT_EQ(queryParameter("/x?a=1&offset=2&offset=3", "offset"), "2");
  // A name without an equals sign is present but empty, unlike a missing one.
  EXPECT_EQ(queryParameter("/x?offset", "offset"), "");
  // A plus means a space here, though a path keeps it.
  EXPECT_EQ(queryParameter("/x?wait=a+b%21", "wait"), "a b!");
  EXPECT_EQ(queryParameter("/x?offsets=1", "offset"), std::nullopt);
  EXPECT_EQ(queryParameter("/x", "offset"), std::nullopt);
  EXPECT_EQ(queryParameter("/x?offset=%zz", "offset"), std::nullopt);
}

}  // namespace
}  // namespace tolka::core::http
