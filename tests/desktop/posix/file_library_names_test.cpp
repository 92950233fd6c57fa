// Names that hold a backslash, which only POSIX file systems allow, as a Windows user would read them.
#include "tests/desktop/file_library_fixture.h"

namespace tolka::desktop {
namespace {

using test_library::FileLibraryTest;
using test_library::namesOf;
using namespace std::chrono_literals;

TEST_F(FileLibraryTest, BackslashNamesAreShownByTheirLastPiece) {
  file("album\\beach.jpg", 30min);
  file("x\\.hidden", 0s);
  auto lib = library(nullptr);
  load(*lib);
  ASSERT_EQ(namesOf(FileSelection(lib->files())), (std::vector<std::string>{"beach.jpg"}));
  EXPECT_EQ((*lib->files())[0].file, save / "album\\beach.jpg");
}

}  // namespace
}  // namespace tolka::desktop
