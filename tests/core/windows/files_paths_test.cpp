// What files.h does with Windows paths and Windows' own error codes.
#include "core/files.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tolka::core {
namespace {

TEST(JoinPath, AddsOneBackslashAndWidensTheName) {
  EXPECT_EQ(joinPath(L"C:\\Out\\", "a").native(), L"C:\\Out\\a");
  EXPECT_EQ(joinPath(L"C:\\Out", "a").native(), L"C:\\Out\\a");
  EXPECT_EQ(joinPath(L"C:\\", "a").native(), L"C:\\a");
  // The name is not interpreted.
  EXPECT_EQ(joinPath(L"C:\\Out", "/etc").native(), L"C:\\Out\\/etc");
  EXPECT_EQ(joinPath(L"C:\\Out", "caf\xC3\xA9 (2).jpg").native(), L"C:\\Out\\caf\u00E9 (2).jpg");
}

// Windows' file calls report a full disk as 112 and a full handle's disk (a quota) as 39; the
// same numbers as errno values are other errors.
TEST(DiskFull, WindowsDiskFullAndHandleDiskFull) {
  EXPECT_TRUE(isDiskFull(std::error_code(112, std::system_category())));
  EXPECT_TRUE(isDiskFull(std::error_code(39, std::system_category())));
  EXPECT_FALSE(isDiskFull(std::error_code(ERROR_ACCESS_DENIED, std::system_category())));
  EXPECT_FALSE(isDiskFull(std::error_code(112, std::generic_category())));
  EXPECT_FALSE(isDiskFull(std::error_code(39, std::generic_category())));
}

}  // namespace
}  // namespace tolka::core
