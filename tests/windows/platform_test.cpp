// The Windows platform layer against Wine's implementation of the Windows API.
#include "core/files.h"
#include "desktop/advertiser.h"
#include "desktop/folder_listing.h"
#include "desktop/folder_watcher.h"
#include "desktop/known_folders.h"
#include "desktop/network_check.h"
#include "desktop/platform/windows/firewall_registry.h"
#include "desktop/platform/windows/path_compare.h"
#include "desktop/platform/windows/programs.h"
#include "desktop/platform/windows/shell_thumbnail.h"
#include "desktop/startup.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>

namespace tolka {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Windows starts the programs listed in this key when the user signs in.
constexpr wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Parent of the FirewallRules key and of one key for each firewall profile.
constexpr wchar_t firewallKey[] = L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy";

// A temporary folder for one test, deleted with its contents when the object goes.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, base);
    // Process id and milliseconds since system start in the name keep the folders of parallel and
    // later runs apart.
    path_ = fs::path(base) / (L"tolka-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::GetTickCount64()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The overload with an error code reports a failed removal without throwing; an exception
    // leaving a destructor would end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Tells Wine from Windows by a function that Wine's ntdll.dll exports and the Windows one lacks.
// Tests use it to leave out checks that Wine cannot meet.
bool underWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// Binary mode keeps the byte count as given, on which the size checks and the bitmap rely. The
// stream is a temporary, closed at the end of the statement, so the file is complete when the
// function returns.
void writeFile(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary) << content;
}

TEST(StartupEntry, WritesTheQuotedProgramWithHiddenAndRemovesIt) {
  const auto entry = desktop::systemStartupEntry();
  entry->set(true);
  DWORD type = 0;
  DWORD size = 0;
  // A first call without a buffer gives the size in bytes, the second fetches the data. RRF_RT_ANY
  // accepts any type, leaving the type itself to be checked below.
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, runKey, L"Tolka", RRF_RT_ANY, &type, nullptr, &size), ERROR_SUCCESS);
  std::wstring data(size / sizeof(wchar_t), L'\0');
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, runKey, L"Tolka", RRF_RT_ANY, &type, data.data(), &size), ERROR_SUCCESS);
  const std::wstring expected = L"\"" + desktop::programPath().wstring() + L"\" --hidden";
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The stated size counts the terminating zero.
  EXPECT_EQ(size, (expected.size() + 1) * sizeof(wchar_t));
  // data still holds the terminating zero, so it is cut there before the comparison.
  EXPECT_EQ(std::wstring(data.c_str()), expected);
  EXPECT_TRUE(desktop::programPath().is_absolute());

  entry->set(false);
  // Without type, buffer or size the call tests for presence alone.
  EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, runKey, L"Tolka", RRF_RT_ANY, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  entry->set(false);  // a missing value passes silently
}

TEST(KnownFolders, RoamingDataAndDownloadsAreTheUsersFolders) {
  const fs::path data = desktop::userDataFolder();
  EXPECT_TRUE(data.is_absolute());
  EXPECT_TRUE(fs::is_directory(data)) << data;
  EXPECT_EQ(data.filename(), L"Roaming") << data;
  const std::optional<fs::path> downloads = desktop::downloadsFolder();
  ASSERT_TRUE(downloads.has_value());
  EXPECT_EQ(downloads->filename(), L"Downloads") << *downloads;
}

// Finds a drive letter not in use, going from Z (bit 25) down to D (bit 3) in the mask of drives;
// with bit 25 clear the result is Z:\. It is empty when all of them are taken, which the caller
// has to check.
std::wstring missingDrive() {
  const DWORD drives = ::GetLogicalDrives();
  for (int letter = 25; letter >= 3; --letter) {
    if (!(drives & (1u << letter))) return std::wstring(1, static_cast<wchar_t>(L'A' + letter)) + L":\\";
  }
  return {};
}

TEST(DiskFree, KnownForCAndAbsentForAMissingDriveOrFolder) {
  const std::optional<std::uint64_t> free = core::diskFreeBytes(L"C:\\");
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  const std::wstring missing = missingDrive();
  ASSERT_FALSE(missing.empty());
  // Absent rather than 0, so that an unknown amount differs from a full disk.
  EXPECT_FALSE(core::diskFreeBytes(missing).has_value()) << fs::path(missing);
  EXPECT_FALSE(core::diskFreeBytes(L"C:\\no\\such\\folder").has_value());
}

TEST(DiskFull, ErrorsOfAFullDiskOnly) {
  EXPECT_TRUE(core::isDiskFull(std::error_code(ERROR_DISK_FULL, std::system_category())));
  EXPECT_TRUE(core::isDiskFull(std::error_code(ERROR_HANDLE_DISK_FULL, std::system_category())));
  EXPECT_FALSE(core::isDiskFull(std::error_code(ERROR_ACCESS_DENIED, std::system_category())));
  // The portable form of the same error, in the generic category.
  EXPECT_TRUE(core::isDiskFull(std::make_error_code(std::errc::no_space_on_device)));
  // The number alone does not decide: in the generic category it is an errno value with another
  // meaning.
  EXPECT_FALSE(core::isDiskFull(std::error_code(ERROR_DISK_FULL, std::generic_category())));
}

TEST(HideOnWindows, SetsTheHiddenAttribute) {
  TempFolder temp;
  const fs::path partial = temp.path() / ".tolka-partial";
  fs::create_directory(partial);
  core::hideOnWindows(partial);
  const DWORD attributes = ::GetFileAttributesW(partial.c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // A missing path is passed over: no exception, and nothing is created.
  core::hideOnWindows(temp.path() / "missing");
  EXPECT_FALSE(fs::exists(temp.path() / "missing"));
}

TEST(PathComparison, IgnoresCaseBeyondAscii) {
  EXPECT_TRUE(desktop::samePathIgnoringCase("C:\\Users\\Zoë\\Tolka\\tolka_desktop.exe",
                                            "c:\\USERS\\ZOË\\tolka\\TOLKA_DESKTOP.EXE"));
  EXPECT_TRUE(desktop::samePathIgnoringCase("C:\\Программы\\tolka.exe", "C:\\ПРОГРАММЫ\\TOLKA.EXE"));
  // A path that merely begins with the other is a different one.
  EXPECT_FALSE(desktop::samePathIgnoringCase("C:\\Tolka\\tolka.exe", "C:\\Tolka\\tolka.exe.bak"));
  // Case is ignored but accents count: ë and e stay different letters.
  EXPECT_FALSE(desktop::samePathIgnoringCase("C:\\Zoe\\tolka.exe", "C:\\Zoë\\tolka.exe"));
}

// Rules and profiles written into Wine's registry, read back and decided on.
class FirewallRegistry : public ::testing::Test {
 protected:
  // Creates the rules key, or opens it if present, and keeps the handle for the tests to write
  // through.
  void SetUp() override {
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(firewallKey) + L"\\FirewallRules").c_str(), 0,
                                nullptr, 0, KEY_ALL_ACCESS, nullptr, &rules_, nullptr),
              ERROR_SUCCESS);
  }
  // Removing the whole policy key lets the next test start without values from this one.
  void TearDown() override {
    ::RegCloseKey(rules_);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, firewallKey);
  }

  // The registry takes sizes in bytes, and a REG_SZ is stored with its terminating zero, hence
  // size + 1 times the width of a character.
  void setText(const wchar_t* name, const std::wstring& text) {
    ASSERT_EQ(::RegSetValueExW(rules_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  // Writes below the policy key without using rules_; RegSetKeyValueW creates the profile's key if
  // needed.
  void setFirewall(const wchar_t* profile, DWORD enabled) {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, (std::wstring(firewallKey) + L"\\" + profile).c_str(),
                                L"EnableFirewall", REG_DWORD, &enabled, sizeof(enabled)),
              ERROR_SUCCESS);
  }

  // Closed in TearDown, or by a test that then sets it to null.
  HKEY rules_ = nullptr;
};

TEST_F(FirewallRegistry, ReadsTextRulesThatFitAndTheProfilesSwitchedOff) {
  // The program's path stands in capitals here, while the decision at the end asks about
  // C:\Tolka\tolka.exe and must still match this rule.
  const std::wstring allow = L"v2.30|Action=Allow|Active=TRUE|Dir=In|Protocol=6|Profile=Private|App=C:\\TOLKA\\TOLKA.EXE|";
  setText(L"{allow}", allow);
  // A value that is not text has to be left out of the rules.
  const DWORD number = 7;
  ASSERT_EQ(::RegSetValueExW(rules_, L"{number}", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number)),
            ERROR_SUCCESS);
  // 24 characters, 4100 times x and the terminating zero make 8250 bytes.
  setText(L"{too-long}", L"v2.30|App=C:\\x.exe|Name=" + std::wstring(4100, L'x'));  // over 8192 bytes
  // A zero inside the data is dropped, not taken as the end.
  const std::wstring withZero(L"v2.30|Action=Block|Dir=In\0|Active=TRUE|App=C:\\Other.exe|", 56);
  // Written without setText because this text is stored without a terminating zero: 56 characters,
  // 112 bytes. The reader has to take its end from the size.
  ASSERT_EQ(::RegSetValueExW(rules_, L"{zero}", 0, REG_SZ, reinterpret_cast<const BYTE*>(withZero.data()),
                             static_cast<DWORD>(withZero.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  // 1 is on and 0 is off, so of these two just Domain ends up in the set of firewalls switched
  // off.
  setFirewall(L"PublicProfile", 1);
  setFirewall(L"DomainProfile", 0);

  const std::vector<std::string> texts = desktop::firewallRules();
  const std::vector<std::string> expected = {"v2.30|Action=Allow|Active=TRUE|Dir=In|Protocol=6|Profile=Private|App=C:\\TOLKA\\TOLKA.EXE|",
                                             "v2.30|Action=Block|Dir=In|Active=TRUE|App=C:\\Other.exe|"};
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(desktop::firewallOff(), (std::set<std::string>{"Domain"}));

  // Private-only allow rule: a public network is a problem that making it private fixes; the
  // domain network passes because that profile's firewall is off.
  const std::vector<desktop::ConnectedNetwork> networks = {{"Café", 0}, {"Office", 2}, {"Home", 1}};
  // Home is private and covered by the allow rule, and the block rule names another program, so
  // Café alone is left.
  EXPECT_EQ(desktop::findNetworkProblems(networks, texts, desktop::firewallOff(), "C:\\Tolka\\tolka.exe"),
            (std::vector<desktop::NetworkProblem>{{"Café", true, true}}));
}

TEST_F(FirewallRegistry, NoKeyMeansNoRulesAndTheFirewallOn) {
  ::RegCloseKey(rules_);
  // Null, so that TearDown does not close the same handle a second time.
  rules_ = nullptr;
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, firewallKey);
  EXPECT_TRUE(desktop::firewallRules().empty());
  // A missing EnableFirewall value counts as switched on.
  EXPECT_TRUE(desktop::firewallOff().empty());
}

// The whole reading: the networks through COM, then the registry. Wine's INetwork::GetName is
// not implemented, so there the reading takes its failure path: a failed COM result fails the
// reading with its code, whatever the registry holds.
TEST_F(FirewallRegistry, ReadingGathersNetworksRulesAndProfilesOrFailsWithItsCode) {
  setText(L"{rule}", L"v2.30|Action=Allow|Dir=In|App=C:\\x.exe|");
  setFirewall(L"StandardProfile", 0);
  if (underWine()) {
    try {
      desktop::readNetworks();
      // Reached when nothing was thrown; it records a failure and does not throw itself.
      ADD_FAILURE() << "the reading did not fail";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("COM error 0x"), std::string::npos) << e.what();
    }
    return;
  }
  const desktop::NetworkReading reading = desktop::readNetworks();
  for (const auto& network : reading.networks) {
    // The categories are 0 for public, 1 for private and 2 for domain.
    EXPECT_GE(network.category, 0) << network.name;
    EXPECT_LE(network.category, 2) << network.name;
  }
  EXPECT_EQ(reading.ruleTexts, std::vector<std::string>{"v2.30|Action=Allow|Dir=In|App=C:\\x.exe|"});
  // The registry calls the private profile StandardProfile; the reading translates the name.
  EXPECT_EQ(reading.firewallOff, std::set<std::string>{"Private"});
}

// Runs the loop until the watcher has reported at least `count` changes, for at most 10 s.
bool waitForChanges(boost::asio::io_context& loop, const int& changes, int count) {
  // The steady clock ignores corrections of the system time. Running the loop in short slices lets
  // the count be read between them, so the wait ends soon after the change arrives.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (changes < count && std::chrono::steady_clock::now() < deadline) loop.run_for(50ms);
  return changes >= count;
}

TEST(FolderWatcher, SeesACreatedAndARenamedFile) {
  TempFolder temp;
  boost::asio::io_context loop;
  int changes = 0;
  auto watcher = desktop::watchFolder(loop.get_executor(), temp.path(), [&] { ++changes; });
  // Gives the watch time to begin before the first file appears.
  loop.run_for(100ms);
  writeFile(temp.path() / "photo.jpg", "jpeg");
  ASSERT_TRUE(waitForChanges(loop, changes, 1));
  // One write can bring several reports, for instance for the creation and for the content. Taking
  // in the stragglers first keeps them from being counted as the rename.
  loop.run_for(200ms);
  const int afterCreate = changes;
  fs::rename(temp.path() / "photo.jpg", temp.path() / "renamed.jpg");
  EXPECT_TRUE(waitForChanges(loop, changes, afterCreate + 1));
  watcher.reset();
  // Runs what was queued before the watcher went, so that it is not mistaken for a report about
  // late.txt.
  loop.run_for(100ms);
  const int afterStop = changes;
  writeFile(temp.path() / "late.txt", "x");
  loop.run_for(300ms);
  EXPECT_EQ(changes, afterStop);
}

TEST(FolderWatcher, AMissingFolderCannotBeWatched) {
  TempFolder temp;
  boost::asio::io_context loop;
  // The error comes out of the call itself, before the loop has run.
  EXPECT_THROW(desktop::watchFolder(loop.get_executor(), temp.path() / "missing", [] {}), fs::filesystem_error);
}

TEST(FolderListing, PlainFilesWithTheirSizes) {
  TempFolder temp;
  writeFile(temp.path() / "a.txt", "12345");
  // An empty file must be listed too, with size 0.
  writeFile(temp.path() / L"Zoë.bin", "");
  fs::create_directory(temp.path() / "folder");
  // Neither the folder nor the file inside it may turn up in the list.
  writeFile(temp.path() / "folder" / "inside.txt", "x");
  std::map<std::string, std::int64_t> listed;
  desktop::listPlainFiles(temp.path(), [&](std::string_view name, std::int64_t size, auto modified) {
    listed[std::string(name)] = size;
    // The files were written a moment ago, so a greater age would mean a wrongly converted time.
    EXPECT_LT(std::chrono::system_clock::now() - modified, std::chrono::minutes(5)) << name;
  });
  EXPECT_EQ(listed, (std::map<std::string, std::int64_t>{{"a.txt", 5}, {"Zoë.bin", 0}}));
  int calls = 0;
  // A missing folder lists as empty, without an exception.
  desktop::listPlainFiles(temp.path() / "missing", [&](auto...) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// A 32-bit top-down bitmap of 3 x 2 pixels with the given alpha in every pixel but the first.
HBITMAP bitmapWithAlpha(std::uint8_t alpha) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 3;
  // A negative height means the first row in memory is the top one.
  info.bmiHeader.biHeight = -2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The bitmap owns the memory behind bits; the caller must release it with DeleteObject.
  const HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* pixels = static_cast<std::uint8_t*>(bits);
  // Rows of 3 x 4 = 12 bytes need no padding, so the six pixels lie back to back. The blue value,
  // 0 to 50, tells which pixel is which.
  for (int i = 0; i < 6; ++i) {
    pixels[i * 4] = static_cast<std::uint8_t>(10 * i);  // blue
    pixels[i * 4 + 1] = 1;
    pixels[i * 4 + 2] = 2;
    pixels[i * 4 + 3] = i == 0 ? 0 : alpha;
  }
  return bitmap;
}

TEST(ThumbnailPixels, RowsTopDownAndOpaqueWhenNoPixelHasAlpha) {
  // Alpha 0 in every pixel is taken as no alpha at all, and all turn opaque, 255. Once some pixels
  // have alpha, the values are kept: 0 for the first, 128 for the others.
  const struct {
    std::uint8_t alpha;
    std::uint8_t firstAlpha, otherAlpha;
  } cases[] = {{0, 255, 255}, {128, 0, 128}};
  for (const auto& c : cases) {
    const HBITMAP bitmap = bitmapWithAlpha(c.alpha);
    const std::optional<desktop::ThumbnailPixels> pixels = desktop::bitmapPixels(bitmap);
    ::DeleteObject(bitmap);
    // The bitmap is already deleted, so the pixels must be a copy.
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(pixels->width, 3);
    EXPECT_EQ(pixels->height, 2);
    ASSERT_EQ(pixels->bgra.size(), 24u);
    // Byte 20 is the blue of pixel 5, 10 * 5 = 50; with the rows flipped, pixel 2 with its 20
    // would be there.
    EXPECT_EQ(pixels->bgra[5 * 4], 50) << "last pixel of the bottom row stays last";
    EXPECT_EQ(pixels->bgra[3], c.firstAlpha);
    EXPECT_EQ(pixels->bgra[4 * 4 + 3], c.otherAlpha);
  }
}

// A 24-bit BMP file of width x height pixels.
std::string bmpFile(int width, int height) {
  // BMP pads rows to a multiple of 4 bytes: 3 pixels take 9 bytes, rounded up to 12, while 64 take
  // 192 and need no padding.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const int dataBytes = rowBytes * height;
  // 54 bytes of headers, 14 for the file and 40 for the image, come before the pixels. Fields not
  // set below stay zero, among them the compression, where zero means none.
  std::string file(54 + dataBytes, '\0');
  // Writes the lowest byte first, as BMP stores its numbers, whatever the machine's own order.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, static_cast<std::uint32_t>(dataBytes));
  // The bytes count from 0 to 250 and start over, so the picture is not one flat colour.
  for (int i = 54; i < static_cast<int>(file.size()); ++i) file[i] = static_cast<char>(i % 251);
  return file;
}

class ShellThumbnail : public ::testing::Test {
 protected:
  // This fails if the thread already uses another threading model. TearDown must then not
  // uninitialise, since CoUninitialize has to be paired with a successful call.
  void SetUp() override { initialised_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  void TearDown() override {
    if (initialised_) ::CoUninitialize();
  }
  bool initialised_ = false;
  TempFolder temp_;
};

TEST_F(ShellThumbnail, NoneForAMissingFile) {
  EXPECT_FALSE(desktop::shellThumbnail(temp_.path() / "gone.bmp").has_value());
}

TEST_F(ShellThumbnail, AnImageForABitmapAndNoneForText) {
  writeFile(temp_.path() / "picture.bmp", bmpFile(64, 48));
  // Forward slashes as a caller may give them.
  const std::optional<desktop::ThumbnailPixels> pixels =
      desktop::shellThumbnail(fs::path(temp_.path().generic_wstring() + L"/picture.bmp"));
  ASSERT_TRUE(pixels.has_value());
  // Four bytes a pixel, with no padding between rows.
  EXPECT_EQ(pixels->bgra.size(), static_cast<std::size_t>(pixels->width) * pixels->height * 4);
  if (underWine()) {
    GTEST_SKIP() << "Wine's IShellItemImageFactory::GetImage answers every file with a 1 x 1 bitmap";
  }
  EXPECT_GE(pixels->width, 64);
  EXPECT_GE(pixels->height, 48);
  writeFile(temp_.path() / "notes.txt", "no picture here");
  EXPECT_FALSE(desktop::shellThumbnail(temp_.path() / "notes.txt").has_value());
}

TEST(Programs, CommandLinesSplitBackIntoTheSameArguments) {
  // Hard cases for quoting: an empty argument, which would vanish without quotes, a quote inside
  // an argument, and a backslash at the end, which would escape a closing quote if it were not
  // doubled.
  const std::vector<std::vector<std::wstring>> cases = {
      {L"explorer", L"/select,", L"C:\\Users\\Zoë\\Downloads\\Tolka\\photo (2).jpg"},
      {L"explorer", L"C:\\Tolka\\"},
      {L"x", L"", L"a\"b", L"back\\\\slashes\\", L"tab\there", L"trailing \\"},
  };
  for (const auto& arguments : cases) {
    const std::wstring line = desktop::commandLineOf(arguments);
    int count = 0;
    // The system's own parser is the judge: it has to give the arguments back unchanged. It
    // allocates the array, which is released with LocalFree.
    wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(std::vector<std::wstring>(split, split + count), arguments) << fs::path(line);
    ::LocalFree(split);
  }
  // Quotes go where they are needed: /select, stays bare, while the path with its space gets them.
  EXPECT_EQ(desktop::commandLineOf({L"explorer", L"/select,", L"C:\\a b\\c.txt"}), L"explorer /select, \"C:\\a b\\c.txt\"");
}

TEST(Programs, RunsAProgramAndWaitsForIt) {
  TempFolder temp;
  const fs::path marker = temp.path() / "ran.txt";
  // The last argument asks to wait for the program's end, so the marker can be looked for at once.
  // cmd.exe carries out the redirection that creates it.
  desktop::runProgram(L"cmd.exe", {L"/c", L"echo ran>" + marker.wstring()}, true);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_THROW(desktop::runProgram(L"no-such-program.exe", {}, true), std::system_error);
}

// The advertisement ends either announced or with a one-line reason for the settings view.
TEST(DnsSdAdvertisement, EndsAnnouncedOrWithAOneLineReason) {
  if (underWine()) GTEST_SKIP() << "Wine's dnsapi names the DNS-SD functions but aborts the process when they are called";
  boost::asio::io_context loop;
  auto advertisement = desktop::systemBroadcaster()->create(
      loop.get_executor(), desktop::tolkaService("Tolka test", 52530, "receiver-id", true));
  std::optional<std::string> failure;
  bool ended = false;
  boost::asio::co_spawn(
      loop,
      [&]() -> boost::asio::awaitable<void> {
        // An AdvertiseError in one step skips the rest but still reaches ended = true. Another
        // exception would be dropped by detached and leave ended false, which fails the test at
        // the deadline.
        try {
          co_await advertisement->prepare();
          co_await advertisement->start();
          co_await advertisement->stop();
        } catch (const desktop::AdvertiseError& e) {
          failure = e.what();
        }
        ended = true;
      },
      boost::asio::detached);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!ended && std::chrono::steady_clock::now() < deadline) loop.run_for(50ms);
  ASSERT_TRUE(ended);
  if (failure) {
    // The test passes with a failure too, so the reason is printed for whoever reads the log.
    std::printf("DNS-SD under this system: %s\n", failure->c_str());
    EXPECT_FALSE(failure->empty());
    EXPECT_EQ(failure->find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace tolka
